#include "feature_states.h"

namespace brossim {

namespace {

using cplx = std::complex<double>;
constexpr double kHalfRoot = 0.70710678118654752440;  // 1/√2

// U1's phase e^{i·angle}.
cplx phase(double angle) { return std::polar(1.0, angle); }

// H on the amplitude pair (a, b) that differs in the qubit's bit.
void hadamard(cplx& a, cplx& b) {
  const cplx sum = (a + b) * kHalfRoot, difference = (a - b) * kHalfRoot;
  a = sum;
  b = difference;
}

// The feature layer on qubits 0 and 1 (amplitude index bit k for qubit k): H on both,
// U1(2·v0) on qubit 0, U1(2·v1) on qubit 1, then the phase 2·(π − v0)·(π − v1) on the
// states where the two qubits differ (what CNOT, U1 on qubit 1, CNOT do).
void pair_layer(cplx* w, double v0, double v1, double pi) {
  hadamard(w[0], w[1]);
  hadamard(w[2], w[3]);
  hadamard(w[0], w[2]);
  hadamard(w[1], w[3]);
  const cplx p0 = phase(2.0 * v0), p1 = phase(2.0 * v1);
  w[1] *= p0;
  w[3] *= p0;
  w[2] *= p1;
  w[3] *= p1;
  const cplx differ = phase(2.0 * (pi - v0) * (pi - v1));
  w[1] *= differ;
  w[2] *= differ;
}

// The feature layer on a further qubit: H, then U1(2·v).
void single_layer(cplx* u, double v) {
  hadamard(u[0], u[1]);
  u[1] *= phase(2.0 * v);
}

// |⟨b|a⟩|² of two states of `size` amplitudes.
double squared_overlap(const cplx* a, const cplx* b, std::size_t size) {
  cplx overlap = 0.0;
  for (std::size_t k = 0; k < size; ++k) overlap += std::conj(b[k]) * a[k];
  return std::norm(overlap);
}

}  // namespace

FeatureStates::FeatureStates(const double* rows, std::size_t count, std::size_t width, std::size_t n_qbits,
                             double pi)
    : stride_(2 * n_qbits), amplitudes_(count * stride_) {
  for (std::size_t i = 0; i < count; ++i) {
    const double* v = rows + i * width;
    cplx* w = amplitudes_.data() + i * stride_;
    w[0] = 1.0;
    pair_layer(w, v[0], v[1], pi);
    pair_layer(w, v[0], v[1], pi);
    for (std::size_t k = 2; k < n_qbits; ++k) {
      cplx* u = w + 2 * k;
      u[0] = 1.0;
      single_layer(u, v[k]);
      single_layer(u, v[k]);
    }
  }
}

double zero_probability(const FeatureStates& xs, std::size_t i, const FeatureStates& ys, std::size_t j) {
  const FeatureStates::cplx* x = xs.row(i);
  const FeatureStates::cplx* y = ys.row(j);
  double p = squared_overlap(x, y, 4);
  for (std::size_t k = 4; k < xs.stride_; k += 2) p *= squared_overlap(x + k, y + k, 2);
  return p;
}

}  // namespace brossim
