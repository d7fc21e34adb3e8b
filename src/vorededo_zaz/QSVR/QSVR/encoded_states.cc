#include "encoded_states.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace qsvr {

namespace {

using cplx = std::complex<double>;
using State = std::array<cplx, 4>;  // amplitude index bit k for qubit k
using Gate = std::array<cplx, 4>;   // row-major 2 x 2

Gate ry(double t) {
  const double c = std::cos(t / 2), s = std::sin(t / 2);
  return {c, -s, s, c};
}

Gate rx(double t) {
  const double c = std::cos(t / 2), s = std::sin(t / 2);
  return {c, cplx(0, -s), cplx(0, -s), c};
}

void apply(State& w, int qubit, const Gate& g) {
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
  apply(w, 0, ry(c0));
  apply(w, 1, ry(c1));
  w[3] = -w[3];
  apply(w, 0, rx(c1));
  apply(w, 1, rx(c0));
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
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < y.size(); ++j) {
      cplx overlap = 0.0;
      for (int k = 0; k < 4; ++k) overlap += std::conj(y[j][k]) * x[i][k];
      out[i * y.size() + j] = std::clamp(std::norm(overlap), 0.0, 1.0);
    }
  }
}

}  // namespace qsvr
