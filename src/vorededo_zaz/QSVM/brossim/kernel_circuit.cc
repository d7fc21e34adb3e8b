// The kernel circuit of two data points and its sampled run: _build_circuit, _run_circuit.
//
// The circuit is the feature map V(x) followed by V(y)†. V(v) is the feature layer of v
// twice: H (as U2(q, 0, π)) and U1(q, 2·v_k) on every qubit, then the phase
// 2·(π − v_0)·(π − v_1) on the states where qubits 0 and 1 differ (CNOT, U1, CNOT). V(y)†
// is written gate by gate in reverse with negated angles; the two CNOTs that would meet at
// the seam cancel and are left out, so the seam is two consecutive U1 on qubit 1.
#include "brossim.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

nb::object pi(Call& call) { return call.global("np").attr("pi"); }

// circuit << U2(q, 0, np.pi)
void append_hadamard(Call& call, nb::handle circuit, nb::handle q) {
  py::append(circuit, call.global("U2")(q, py::integer(0), pi(call)));
}

// circuit << U1(q, angle)
void append_phase(Call& call, nb::handle circuit, nb::handle q, nb::handle angle) {
  py::append(circuit, call.global("U1")(q, angle));
}

// circuit << CNOT(qlist[0], qlist[1])
void append_cnot(Call& call, nb::handle circuit, nb::handle qlist) {
  py::append(circuit, call.global("CNOT")(py::item(qlist, 0), py::item(qlist, 1)));
}

// factor * v[k]
nb::object feature_angle(double factor, nb::handle v, Py_ssize_t k) {
  return py::mul(py::floating(factor), py::item(v, k));
}

// factor * (np.pi - v[0]) * (np.pi - v[1]), evaluated left to right
nb::object entangling_angle(Call& call, double factor, nb::handle v) {
  nb::object left = py::mul(py::floating(factor), py::sub(pi(call), py::item(v, 0)));
  return py::mul(left, py::sub(pi(call), py::item(v, 1)));
}

// for k in range(n): circuit << U2(qlist[k], 0, np.pi) << U1(qlist[k], factor * v[k])
void append_feature_phases(Call& call, nb::handle circuit, nb::handle qlist, Py_ssize_t n, nb::handle v,
                           double factor) {
  for (Py_ssize_t k = 0; k < n; ++k) {
    append_hadamard(call, circuit, py::item(qlist, k));
    append_phase(call, circuit, py::item(qlist, k), feature_angle(factor, v, k));
  }
}

// for k in range(n): circuit << U1(qlist[k], factor * v[k]) << U2(qlist[k], 0, np.pi)
void append_inverse_feature_phases(Call& call, nb::handle circuit, nb::handle qlist, Py_ssize_t n, nb::handle v,
                                   double factor) {
  for (Py_ssize_t k = 0; k < n; ++k) {
    append_phase(call, circuit, py::item(qlist, k), feature_angle(factor, v, k));
    append_hadamard(call, circuit, py::item(qlist, k));
  }
}

}  // namespace

nb::object build_circuit(Call& call, nb::handle qlist, nb::handle n_qbits, nb::handle weights_x,
                         nb::handle weights_y) {
  nb::object circuit = call.global("QCircuit")();
  const Py_ssize_t n = py::as_index(n_qbits);  // range(n_qbits)
  // V(x)
  append_feature_phases(call, circuit, qlist, n, weights_x, 2.0);
  append_cnot(call, circuit, qlist);
  append_phase(call, circuit, py::item(qlist, 1), entangling_angle(call, 2.0, weights_x));
  append_cnot(call, circuit, qlist);
  append_feature_phases(call, circuit, qlist, n, weights_x, 2.0);
  append_cnot(call, circuit, qlist);
  append_phase(call, circuit, py::item(qlist, 1), entangling_angle(call, 2.0, weights_x));
  // V(y)†
  append_phase(call, circuit, py::item(qlist, 1), entangling_angle(call, -2.0, weights_y));
  append_cnot(call, circuit, qlist);
  append_inverse_feature_phases(call, circuit, qlist, n, weights_y, -2.0);
  append_cnot(call, circuit, qlist);
  append_phase(call, circuit, py::item(qlist, 1), entangling_angle(call, -2.0, weights_y));
  append_cnot(call, circuit, qlist);
  append_inverse_feature_phases(call, circuit, qlist, n, weights_y, -2.0);
  return circuit;
}

extern const support::FunctionDef build_circuit_def =
    support::def<build_circuit>("_build_circuit(qlist, n_qbits, weights_x, weights_y)");

nb::object run_circuit(Call& call, nb::handle n_qbits, nb::handle weights_x, nb::handle weights_y) {
  nb::object qvm = call.global("CPUQVM")();
  nb::object prog = call.global("QProg")(n_qbits);
  nb::object qlist = prog.attr("qubits")();
  nb::object circuit = call.global("QCircuit")();
  py::append(circuit, call.global("_build_circuit")(qlist, n_qbits, weights_x, weights_y));
  py::append(prog, circuit);
  py::append(prog, call.global("measure")(qlist, qlist));
  qvm.attr("run")(prog, py::integer(brossim::kShots));
  return qvm.attr("result")().attr("get_counts")();
}

extern const support::FunctionDef run_circuit_def =
    support::def<run_circuit>("_run_circuit(n_qbits, weights_x, weights_y)");
