// pauli_z_operator_to_circuit: the circuit of exp(-i gamma H) for a diagonal H. A term
// c Z_a ... Z_k becomes RZ(2 c gamma) on the qubit of its last Z factor inside a CNOT
// ladder from the first factor to the last; terms without Z factors give no gate and are
// summed into the constant returned beside the circuit.
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "python_values.h"
#include "qaoa.h"
#include "sdk_circuits.h"
#include "tarnix/circuit.h"
#include "z_terms.h"

namespace qaoa_solver {

namespace {

using tarnix::Gate;
using tarnix::GateKind;

void append(nb::handle circuit, nb::handle item) { nb::object ignored = circuit << item; }

// ---- through the interpreter: any operator with the term interface, any indexable qlist

nb::object interpreted_phase_circuit(Call& call, nb::handle op, nb::handle qlist, nb::handle gamma) {
  nb::object circuit = call.global("QCircuit")();
  nb::object constant = nb::int_(0);
  for (nb::handle term : op.attr("terms")()) {
    nb::object c = term.attr("coef")().attr("real");
    std::vector<nb::object> index_list;
    for (nb::handle factor : term.attr("paulis")()) {
      if (truthy(factor.attr("is_Z")())) index_list.push_back(factor.attr("qbit")());
    }
    nb::object angle = c * gamma;
    const std::size_t n = index_list.size();
    if (n == 0) {
      constant = constant + c;
      continue;
    }
    if (n == 1) {
      append(circuit, call.global("RZ")(qlist[index_list[0]], nb::int_(2) * angle));
      continue;
    }
    std::vector<nb::object> q;
    for (const nb::object& i : index_list) q.push_back(qlist[i]);
    for (std::size_t i = 0; i + 1 < n; ++i) append(circuit, call.global("CNOT")(q[i], q[i + 1]));
    append(circuit, call.global("RZ")(q[n - 1], nb::int_(2) * angle));
    for (std::size_t i = 0; i + 1 < n; ++i) append(circuit, call.global("CNOT")(q[n - 2 - i], q[n - 1 - i]));
  }
  const std::size_t size = nb::len(qlist);
  for (std::size_t i = 0; i < size; ++i) append(circuit, call.global("I")(qlist[nb::int_(i)]));
  return nb::make_tuple(circuit, constant);
}

// ---- in C++: the SDK's own operator, a plain list of qubits, a plain number --------------

void append_term_gates(tarnix::Circuit& circuit, const std::vector<int>& q, double angle) {
  const std::size_t n = q.size();
  for (std::size_t i = 0; i + 1 < n; ++i) circuit.append(Gate::make(GateKind::CNOT, {q[i], q[i + 1]}, {}));
  circuit.append(Gate::make(GateKind::RZ, {q[n - 1]}, {angle}));
  for (std::size_t i = 0; i + 1 < n; ++i) circuit.append(Gate::make(GateKind::CNOT, {q[n - 2 - i], q[n - 1 - i]}, {}));
}

// The same circuit and constant as the interpreted path, built without a Python call per
// term and gate; nullopt when the arguments or globals are not the plain ones.
std::optional<nb::object> compiled_phase_circuit(Call& call, nb::handle op, nb::handle qlist, nb::handle gamma) {
  const std::optional<std::vector<ZTerm>> terms = sdk_z_terms(op);
  const std::optional<double> g = float_operand(gamma);
  const std::optional<std::vector<int>> qubits = plain_qubits(qlist);
  if (!terms || !g || !qubits || !builds_with_sdk(call, {"QCircuit", "RZ", "CNOT", "I"})) return std::nullopt;

  tarnix::Circuit circuit;
  double constant = 0.0;
  bool has_constant = false;  // the constant stays the int 0 until a term adds to it
  std::vector<int> q;
  for (const ZTerm& term : *terms) {
    const double angle = term.coef * *g;
    if (term.z_qubits == 0) {
      constant = constant + term.coef;
      has_constant = true;
      continue;
    }
    q.clear();
    for (std::uint64_t rest = term.z_qubits; rest; rest &= rest - 1) {
      const auto index = static_cast<std::size_t>(std::countr_zero(rest));
      if (index >= qubits->size()) support::raise(PyExc_IndexError, "list index out of range");
      q.push_back((*qubits)[index]);
    }
    append_term_gates(circuit, q, 2 * angle);
  }
  for (int qubit : *qubits) circuit.append(Gate::make(GateKind::I, {qubit}, {}));
  nb::object constant_value = has_constant ? nb::object(nb::float_(constant)) : nb::object(nb::int_(0));
  return nb::make_tuple(nb::cast(std::move(circuit)), constant_value);
}

}  // namespace

nb::object pauli_z_operator_to_circuit(Call& call) {
  nb::handle op = call[0], qlist = call[1], gamma = call[2];
  if (std::optional<nb::object> built = compiled_phase_circuit(call, op, qlist, gamma)) return *built;
  return interpreted_phase_circuit(call, op, qlist, gamma);
}

}  // namespace qaoa_solver
