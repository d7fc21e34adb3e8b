// The weight-preserving ansatz: select_num X gates, then layers of blocks CNOT, controlled
// RY, CNOT on neighbouring qubits, each of which rotates one excitation between its two
// qubits and never changes the number of ones.
#include "fenmoor.h"
#include "weight_subspace.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

// control(qubits1, qubits2, theta): RY on qubits2 by theta, controlled by qubits1.
nb::object control(Call& call, nb::handle qubits1, nb::handle qubits2, nb::handle theta) {
  return call.global("RY")(qubits2, theta).attr("control")(qubits1);
}

extern const support::FunctionDef control_def = support::def<control>("control(qubits1, qubits2, theta)", R"(RY(qubits2, theta) controlled by qubits1.

Parameters
----------
qubits1 : int or list[int]
    The control qubit (or qubits).
qubits2 : int
    The target qubit.
theta : float
    The rotation angle in radians.

Returns
-------
QGate

Examples
--------
>>> gate = control(0, 1, 0.5)
)");

// Circuit(self, qbs, para): X on qbs[0 .. select_num-1], then floor(n/2) layers of one
// block per pair (a, b): CNOT(qbs[b], qbs[a]), control(qbs[a], qbs[b], para[i]),
// CNOT(qbs[b], qbs[a]), with i counting the blocks from 0 across layers.
nb::object circuit(Call& call, nb::handle self, nb::handle qbs, nb::handle para) {
  nb::object cir = call.global("QCircuit")();
  const auto n = static_cast<long long>(py::len(qbs));
  for (nb::handle i : call.global("range")(nb::getattr(self, "select_num"))) {
    py::check_signals();
    py::append(cir, call.global("X")(py::item(qbs, i)));
  }
  const long long layers = static_cast<long long>(static_cast<double>(n) * 0.5);
  long long count = -1;
  for (long long layer = 0; layer < layers; ++layer) {
    fenmoor::for_each_block_first(n, [&](long long a) {
      py::check_signals();
      ++count;
      nb::object qa = py::item(qbs, a), qb = py::item(qbs, a + 1);
      py::append(cir, call.global("CNOT")(qb, qa));
      py::append(cir, call.global("control")(qa, qb, py::item(para, count)));
      py::append(cir, call.global("CNOT")(qb, qa));
    });
  }
  return cir;
}

extern const support::FunctionDef circuit_def = support::def<circuit>("Circuit(self, qbs, para)");
