// The quantum half: quantum_cir encodes the retained coefficients and transforms back on
// the circuit; Quantum_Res runs it once without measurement and returns the probabilities.
#include "morvith.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// spare_sel after quantum_cir's first two steps: the retained coefficients, as floats in
// mode "walsh".
nb::object retained_coefficients(Call& call, nb::handle self) {
  if (std::optional<nb::object> sparse = sparse_walsh_coefficients(call, self)) return *sparse;
  nb::object transformed = self.attr("Transform")(nb::getattr(self, "amp"));
  nb::object spare_sel = self.attr("select_top_n_complex_numbers")(transformed, nb::getattr(self, "cut"));
  if (mode_is(self, "walsh")) spare_sel = spare_sel.attr("astype")(call.global("float"));
  return spare_sel;
}

}  // namespace

// quantum_cir(self, qubits): amplitude encoding of the normalised sparse coefficients,
// then the inverse transform: H on every qubit ("walsh") or the toolkit's QFT ("fourier").
nb::object quantum_cir(Call& call, nb::handle self, nb::handle qubits) {
  nb::object np = call.global("np");
  nb::object spare_sel = retained_coefficients(call, self);
  spare_sel = py::truediv(np.attr("array")(spare_sel), np.attr("linalg").attr("norm")(spare_sel));
  nb::object circuit = call.global("QCircuit")();
  nb::object encode = call.global("Encode")();
  encode.attr("amplitude_encode")(qubits, spare_sel);
  py::append(circuit, encode.attr("get_circuit")());
  if (mode_is(self, "walsh")) {
    for (nb::handle q : qubits) py::append(circuit, call.global("H")(q));
  } else if (mode_is(self, "fourier")) {
    py::append(circuit, call.global("QFT")(qubits));
  }
  return circuit;
}

extern const support::FunctionDef quantum_cir_def = support::def<quantum_cir>("quantum_cir(self, qubits)", R"(The encoding circuit of the retained coefficients.

The ``cut`` coefficients of largest magnitude, scaled to unit norm, are amplitude-encoded
on ``qubits``; then the inverse transform follows: a Hadamard gate on every qubit in mode
"walsh", the quantum Fourier transform ``QFT`` in mode "fourier".

Parameters
----------
qubits : list[int]
    The ``qubits_num`` qubits; bit k of a basis index is ``qubits[k]``.

Returns
-------
QCircuit
    A new circuit without measurement.

Examples
--------
>>> code = QSpare_Code([0.2, 0.3, 0.5])
>>> circuit = code.quantum_cir([0, 1])
)");

// Quantum_Res(self): the circuit on a fresh register, run once on a new simulator; the
// exact probabilities of all 2 ** qubits_num basis states, checked by the toolkit.
nb::object quantum_res(Call& call, nb::handle self) {
  nb::object machine = call.global("CPUQVM")();
  nb::object prog = call.global("QProg")(nb::getattr(self, "qubits_num"));
  nb::object qubit = prog.attr("qubits")();
  py::append(prog, self.attr("quantum_cir")(qubit));
  machine.attr("run")(prog, 1000);
  nb::object result = machine.attr("result")().attr("get_prob_list")(qubit);
  return call.global("parse_quantum_result_list")(result, qubit, nb::arg("select_max") = -1);
}

extern const support::FunctionDef quantum_res_def = support::def<quantum_res>("Quantum_Res(self)", R"(The probabilities of the sparse approximation.

Returns
-------
list[float]
    A new list of 2 ** qubits_num probabilities, index i for basis state i: the squared
    magnitudes of the inverse transform of the retained coefficients, summing to 1. With
    every coefficient retained this is ``prob``.

Examples
--------
>>> probabilities = QSpare_Code([0.2, 0.3, 0.5]).Quantum_Res()
>>> [round(p, 6) for p in probabilities]
[0.2, 0.3, 0.5, 0.0]
)");

extern const char* const kQSpareCodeDoc = R"(Sparse encoding of a probability vector by its largest transform coefficients.

The vector is normalised, padded with zeros to a power-of-two length 2 ** qubits_num and
square-rooted into the amplitude vector ``amp``. Its Walsh-Hadamard (mode "walsh") or
discrete Fourier (mode "fourier") coefficients are computed, the ``cut`` of largest
magnitude kept, encoded on qubits and transformed back on the circuit.

Parameters
----------
prob_list : list or numpy.ndarray of float
    Non-negative probabilities summing to 1 (within 0.001).
cut_length : int, optional
    How many coefficients to keep; 2 * qubits_num when None.
mode : str
    "walsh" or "fourier".

Examples
--------
>>> code = QSpare_Code([0.1, 0.2, 0.3, 0.4], cut_length=2)
>>> approximation = code.Quantum_Res()
)";
