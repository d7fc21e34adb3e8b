// The loss: one minus the probability that the row and the column register read the same
// value after the matrix is amplitude-encoded and both ansätze have acted.
#include "QSVD.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// 2 ** exponent
nb::object power_of_two(nb::handle exponent) { return py::pow(py::integer(2), exponent); }

// The encoded matrix: a new Encode(), amplitude_encode(qvec1 + qvec0, flattened matrix /
// normal_value) (the column register first, so the low bits of a flat index are the
// column), then the encoder's circuit.
nb::object encoding_circuit(Call& call, nb::handle self, nb::handle qvec0, nb::handle qvec1) {
  nb::object encoder = call.global("Encode")();
  nb::object amplitudes =
      py::truediv(nb::getattr(self, "q_matrix").attr("flatten")(), nb::getattr(self, "normal_value"));
  encoder.attr("amplitude_encode")(py::add(qvec1, qvec0), amplitudes);
  return encoder.attr("get_circuit")();
}

// The road through the SDK: the circuit simulated once for the probabilities and once, as a
// state vector, for the amplitudes.
nb::object loss_through_the_sdk(Call& call, nb::handle self, nb::handle ls, nb::handle return_type) {
  nb::object np = call.global("np");
  nb::object q0 = nb::getattr(self, "q0"), q1 = nb::getattr(self, "q1");
  nb::object depth = nb::getattr(self, "iter_depth");
  nb::object qvm = call.global("CPUQVM")();
  nb::object prog = call.global("QProg")(py::add(q0, q1));
  nb::object qvec0 = py::slice(prog.attr("qubits")(), nb::none(), q0);
  nb::object qvec1 = py::slice(prog.attr("qubits")(), q0, nb::none());

  nb::object circuit = call.global("QCircuit")();
  py::append(circuit, encoding_circuit(call, self, qvec0, qvec1));
  nb::object row_end = py::mul(q0, depth), end = py::mul(py::add(q0, q1), depth);
  nb::object cir = nb::getattr(self, "cir");
  py::append(circuit, cir(nb::arg("qlist") = qvec0, nb::arg("para") = py::slice(ls, nb::none(), row_end)));
  py::append(circuit, cir(nb::arg("qlist") = qvec1, nb::arg("para") = py::slice(ls, row_end, end)));

  py::append(prog, circuit);
  qvm.attr("run")(prog, 1000);
  nb::object registers = py::add(qvec0, qvec1);
  nb::object probabilities = qvm.attr("result")().attr("get_prob_list")(registers);
  probabilities = call.global("parse_quantum_result_list")(probabilities, registers, nb::arg("select_max") = -1);
  nb::object shape = nb::make_tuple(power_of_two(q1), power_of_two(q0));
  probabilities = np.attr("array")(probabilities).attr("reshape")(shape);
  nb::object same_p = np.attr("sum")(np.attr("diagonal")(probabilities));

  nb::object state = call.global("StateVector")(py::add(q0, q1)).attr("evolve")(circuit);
  nb::object phase = np.attr("real")(state.attr("ndarray")()).attr("reshape")(shape);
  if (py::truthy(return_type)) return py::sub(py::integer(1), same_p);
  return nb::make_tuple(phase, np.attr("argmax")(call.global("abs")(phase)));
}

}  // namespace

// loss(self, ls, return_type=True): the loss, or with a false return_type the pair (phase,
// flat index of its largest absolute entry). A normal_value of 0 leaves nothing to divide
// by: it is refused before the division. That is the norm of a zero matrix, but also of one
// whose squares underflow ([[1e-170, 0], [0, 2e-170]]) or, for complex entries squared
// without conjugation, cancel; the message names the computed value, true for all of them.
nb::object svd_loss(Call& call, nb::handle self, nb::handle ls, nb::handle return_type) {
  if (py::eq(nb::getattr(self, "normal_value"), py::integer(0))) {
    support::raise(PyExc_ValueError,
                   "the matrix cannot be normalised: its normal_value, the square root of the sum of its squared "
                   "entries, is 0");
  }
  if (std::optional<nb::object> loss = qsvd::direct_loss(call, self, ls, return_type)) return *loss;
  return loss_through_the_sdk(call, self, ls, return_type);
}
extern const support::FunctionDef svd_loss_def = support::def<svd_loss>("loss(self, ls, return_type=True)");
