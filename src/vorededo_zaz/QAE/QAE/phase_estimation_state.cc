#include "phase_estimation_state.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "tarnix/compiled_circuit.h"
#include "tarnix/fresh_start.h"
#include "tarnix/interruption.h"

namespace qae {

namespace {

using tarnix::cplx;

// values[y] = Σ_x e^(-2πi·x·y/N) values[x] / N, by an iterative radix-2 transform (N a power of 2).
void inverse_fourier_in_place(std::vector<cplx>& values, const std::vector<cplx>& twiddles) {
  const std::size_t n = values.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::size_t stride = n / length;
    for (std::size_t start = 0; start < n; start += length) {
      for (std::size_t k = 0; k < length / 2; ++k) {
        const cplx even = values[start + k];
        const cplx odd = values[start + k + length / 2] * twiddles[k * stride];
        values[start + k] = even + odd;
        values[start + k + length / 2] = even - odd;
      }
    }
  }
  const double scale = 1.0 / static_cast<double>(n);
  for (cplx& v : values) v *= scale;
}

}  // namespace

tarnix::StateVector phase_estimation_state(const tarnix::Program& preparation, const tarnix::Circuit& grover,
                                           int work, int evaluation) {
  const std::size_t work_size = std::size_t{1} << work, count = std::size_t{1} << evaluation;
  tarnix::StateVector powers = tarnix::FreshStart(preparation, preparation.operations().size()).run(work);
  const tarnix::CompiledCircuit apply_grover(grover.gates);

  // Row x of the result holds Q^x A'|0⟩ for now.
  tarnix::StateVector state(work + evaluation);
  cplx* out = state.data();
  for (std::size_t x = 0; x < count; ++x) {
    tarnix::interruption_point();
    const cplx* psi = powers.data();
    for (std::size_t w = 0; w < work_size; ++w) out[(x << work) | w] = psi[w];
    if (x + 1 < count) apply_grover.apply(powers.data(), work);
  }

  std::vector<cplx> twiddles(count / 2);
  for (std::size_t k = 0; k < twiddles.size(); ++k) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(count);
    twiddles[k] = cplx(std::cos(angle), std::sin(angle));
  }
  std::vector<cplx> column(count);
  for (std::size_t w = 0; w < work_size; ++w) {
    tarnix::interruption_point();
    for (std::size_t x = 0; x < count; ++x) column[x] = out[(x << work) | w];
    inverse_fourier_in_place(column, twiddles);
    for (std::size_t y = 0; y < count; ++y) out[(y << work) | w] = column[y];
  }
  return state;
}

}  // namespace qae
