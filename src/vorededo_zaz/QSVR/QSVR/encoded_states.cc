#include "encoded_states.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tarnix/gate.h"

namespace qsvr {

namespace {

using tarnix::cplx;
using tarnix::Matrix2;
using State = std::array<cplx, 4>;  // amplitude index bit k for qubit k

// The SDK's own matrix of a one-qubit rotation by t.
Matrix2 rotation(tarnix::GateKind kind, double t) { return tarnix::target_matrix(tarnix::Gate::make(kind, {0}, {t})); }

void apply(State& w, int qubit, const Matrix2& g) {
  const int bit = 1 << qubit;
  for (int low : {0, 3 - bit}) {  // the indices whose qubit bit is 0
    const cplx a = w[low], b = w[low | bit];
    w[low] = g[0] * a + g[1] * b;
    w[low | bit] = g[2] * a + g[3] * b;
  }
}

// cir_real on qubits 0 and 1 from |00⟩: H on both, RY(q0, c0), RY(q1, c1), CZ,
// RX(q0, c1), RX(q1, c0).
State encoded(double c0, double c1) {
  State w{0.5, 0.5, 0.5, 0.5};
  apply(w, 0, rotation(tarnix::GateKind::RY, c0));
  apply(w, 1, rotation(tarnix::GateKind::RY, c1));
  w[3] = -w[3];
  apply(w, 0, rotation(tarnix::GateKind::RX, c1));
  apply(w, 1, rotation(tarnix::GateKind::RX, c0));
  return w;
}

std::vector<State> encoded_rows(const support::py::FloatRows& rows) {
  std::vector<State> states(rows.count);
  for (std::size_t i = 0; i < rows.count; ++i) states[i] = encoded(rows.row(i)[0], rows.row(i)[1]);
  return states;
}

}  // namespace

void fidelity_matrix(const support::py::FloatRows& xs, const support::py::FloatRows& ys, double* out) {
  const std::vector<State> x = encoded_rows(xs), y = encoded_rows(ys);
  support::py::SignalWatch signals;
  for (std::size_t i = 0; i < x.size(); ++i) {
    signals.step(y.size());  // a row of entries
    for (std::size_t j = 0; j < y.size(); ++j) {
      cplx overlap = 0.0;
      for (int k = 0; k < 4; ++k) overlap += std::conj(y[j][k]) * x[i][k];
      out[i * y.size() + j] = std::clamp(std::norm(overlap), 0.0, 1.0);
    }
  }
}

}  // namespace qsvr
