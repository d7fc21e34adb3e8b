#include "real_amplitudes.h"

#include <cmath>
#include <utility>

#include "tarnix/interruption.h"

namespace qsvd {

namespace {

// RY(angle) = [[c, -s], [s, c]] with c = cos(angle / 2), s = sin(angle / 2), on every pair of
// amplitudes that differ in bit `qubit` alone (runs of `bit` consecutive pairs).
void apply_ry(std::vector<double>& state, int qubit, double angle) {
  const double c = std::cos(angle / 2), s = std::sin(angle / 2);
  const std::size_t bit = std::size_t{1} << qubit;
  double* amplitudes = state.data();
  for (std::size_t base = 0; base < state.size(); base += 2 * bit) {
    double* zero = amplitudes + base;
    double* one = zero + bit;
    for (std::size_t i = 0; i < bit; ++i) {
      const double a = zero[i], b = one[i];
      zero[i] = c * a - s * b;
      one[i] = s * a + c * b;
    }
  }
}

// CNOT from `control` to the next qubit up, `control` + 1: swaps the amplitudes of
// ...10... and ...11... (target bit, control bit).
void apply_cnot_up(std::vector<double>& state, int control) {
  const std::size_t control_bit = std::size_t{1} << control, target_bit = control_bit << 1;
  double* amplitudes = state.data();
  for (std::size_t base = control_bit; base < state.size(); base += 2 * target_bit) {
    double* clear = amplitudes + base;
    double* set = clear + target_bit;
    for (std::size_t i = 0; i < control_bit; ++i) std::swap(clear[i], set[i]);
  }
}

}  // namespace

void apply_ansatz(std::vector<double>& state, int first, int size, const double* angles, int depth) {
  // A small state's ansatz, a few microseconds long, never reads the clock.
  tarnix::InterruptionMeter meter(tarnix::InterruptionMeter::kAmplitudeBudget);
  for (int layer = 0; layer < depth; ++layer) {
    for (int j = 0; j < size; ++j) {
      apply_ry(state, first + j, angles[j + size * layer]);
      meter.credit(state.size());
    }
    for (int j = 0; j + 1 < size; ++j) {
      apply_cnot_up(state, first + j);
      meter.credit(state.size());
    }
  }
}

}  // namespace qsvd
