// The feature states V(v)|0…0⟩ of the kernel circuit, row by row, for the direct road.
//
// After the Hadamards every gate of a feature layer is diagonal, and only qubits 0 and 1
// are entangled, so V(v)|0…0⟩ is a product: a two-qubit factor for features 0 and 1 and a
// one-qubit factor for each further feature. The all-zero probability of the kernel
// circuit of x and y, |⟨0…0|V(y)†V(x)|0…0⟩|², is then the product of the squared overlaps
// of the factors: O(features) per pair after O(features) per row.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace brossim {

class FeatureStates {
 public:
  // The states of `count` rows of `width` features (row-major), of which the first
  // `n_qbits` enter the circuit (2 <= n_qbits <= width); `pi` is the π the circuit uses.
  FeatureStates(const double* rows, std::size_t count, std::size_t width, std::size_t n_qbits, double pi);

  // The all-zero probability of the kernel circuit of row i of `xs` and row j of `ys`
  // (NaN when an angle is not finite).
  friend double zero_probability(const FeatureStates& xs, std::size_t i, const FeatureStates& ys, std::size_t j);

 private:
  using cplx = std::complex<double>;
  const cplx* row(std::size_t i) const { return amplitudes_.data() + i * stride_; }

  std::size_t stride_;             // per row: 4 amplitudes of qubits 0 and 1, then 2 per further qubit
  std::vector<cplx> amplitudes_;
};

}  // namespace brossim
