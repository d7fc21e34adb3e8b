// pauli_z_operator_to_circuit: the circuit of exp(-i gamma H) for a diagonal H. A term
// c Z_a ... Z_k becomes RZ(2 c gamma) on the qubit of its last Z factor inside a CNOT
// ladder from the first factor to the last; terms without Z factors give no gate and are
// summed into the constant returned beside the circuit.
#include <vector>

#include "qaoa.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

nb::object pauli_z_operator_to_circuit(Call& call, nb::handle op, nb::handle qlist, nb::handle gamma) {
  nb::object circuit = call.global("QCircuit")();
  nb::object constant = py::integer(0);
  py::SignalWatch signals;
  for (nb::handle term : op.attr("terms")()) {
    signals.step();
    nb::object c = term.attr("coef")().attr("real");
    std::vector<nb::object> index_list;
    for (nb::handle factor : term.attr("paulis")()) {
      if (py::truthy(factor.attr("is_Z")())) index_list.push_back(factor.attr("qbit")());
    }
    nb::object angle = py::mul(c, gamma);
    const std::size_t n = index_list.size();
    if (n == 0) {
      constant = py::add(constant, c);
      continue;
    }
    if (n == 1) {
      py::append(circuit, call.global("RZ")(py::item(qlist, index_list[0]), py::mul(py::integer(2), angle)));
      continue;
    }
    std::vector<nb::object> q;
    for (const nb::object& i : index_list) q.push_back(py::item(qlist, i));
    for (std::size_t i = 0; i + 1 < n; ++i) py::append(circuit, call.global("CNOT")(q[i], q[i + 1]));
    py::append(circuit, call.global("RZ")(q[n - 1], py::mul(py::integer(2), angle)));
    for (std::size_t i = 0; i + 1 < n; ++i) py::append(circuit, call.global("CNOT")(q[n - 2 - i], q[n - 1 - i]));
  }
  const std::size_t size = py::len(qlist);
  for (std::size_t i = 0; i < size; ++i) py::append(circuit, call.global("I")(py::item(qlist, static_cast<Py_ssize_t>(i))));
  return nb::make_tuple(circuit, constant);
}

const support::FunctionDef pauli_z_operator_to_circuit_def = support::def<pauli_z_operator_to_circuit>(
    "pauli_z_operator_to_circuit(operator, qlist, gamma=np.pi)", R"(Circuit of exp(-i gamma H) for a diagonal operator H.

A term c Z_a ... Z_k becomes RZ(2 c gamma) on the qubit of its last Z factor, inside CNOT
ladders from the first factor to the last. Terms without Z factors give no gate: their
coefficients are summed into the returned constant, not multiplied by gamma. The circuit
ends with an identity gate on every listed qubit.

Parameters
----------
operator : PauliOperator
    The diagonal operator H; Z index k acts on ``qlist[k]``.
qlist : list of int
    The qubits.
gamma : float, default np.pi
    The evolution time.

Returns
-------
tuple
    (circuit, constant).

Examples
--------
>>> from pytarnix3.hamiltonian import PauliOperator
>>> circuit, constant = pauli_z_operator_to_circuit(PauliOperator({"I": 1.0, "Z0 Z1": 0.5}), [0, 1], 0.1)
>>> constant
1.0
)");
