#include "tarnix/kernels.h"

#include <bit>
#include <utility>

#include "tarnix/complex_ops.h"
#include "tarnix/index_loops.h"
#include "tarnix/vector_loops.h"

namespace tarnix::kernels {
namespace {

// Calls op(x0, x1, len, neighbours) on runs of pairs of amplitudes that differ in the
// target bit and whose control bits are 1. When `neighbours` is false, x0 and x1 are two
// runs of `len` consecutive amplitudes (target bit 0 and 1); for target 0 the two
// amplitudes of a pair are neighbours, and x0 holds `len` consecutive pairs instead.
template <class RunOp>
void for_each_pair_run(cplx* amps, int n, int target, std::uint64_t ctrl, RunOp op) {
  double* d = doubles(amps);
  if (target == 0) {
    const std::uint64_t pair_ctrl = ctrl >> 1;
    for_each_run(n - 1, pair_ctrl, [=](std::uint64_t base, std::uint64_t len) {
      op(d + 4 * (base | pair_ctrl), nullptr, len, true);
    });
    return;
  }
  const std::uint64_t t = std::uint64_t{1} << target;
  for_each_run(n, ctrl | t, [=](std::uint64_t base, std::uint64_t len) {
    double* x0 = d + 2 * (base | ctrl);
    op(x0, x0 + 2 * t, len, false);
  });
}

inline void swap_amplitudes(double* x, double* y) {
  std::swap(x[0], y[0]);
  std::swap(x[1], y[1]);
}

}  // namespace

void apply_matrix(cplx* amps, int n, int target, std::uint64_t ctrl, const Matrix2& matrix) {
  const Coef m[4] = {coef(matrix[0]), coef(matrix[1]), coef(matrix[2]), coef(matrix[3])};
  for_each_pair_run(amps, n, target, ctrl, [&m](double* x0, double* x1, std::uint64_t len, bool neighbours) {
    if (neighbours) {
      loops::mix_neighbours(m, x0, len);
    } else {
      loops::mix(m, x0, x1, len);
    }
  });
}

void apply_diagonal(cplx* amps, int n, int target, std::uint64_t ctrl, cplx d0, cplx d1) {
  const std::uint64_t t = std::uint64_t{1} << target;
  if (d0 == cplx(1.0)) return apply_phase(amps, n, ctrl | t, d1);
  const Coef c0 = coef(d0), c1 = coef(d1);
  const bool both = d1 != cplx(1.0);
  for_each_pair_run(amps, n, target, ctrl, [=](double* x0, double* x1, std::uint64_t len, bool neighbours) {
    if (neighbours) {
      loops::scale(c0, x0, len, 2);
      if (both) loops::scale(c1, x0 + 2, len, 2);
    } else {
      loops::scale(c0, x0, len, 1);
      if (both) loops::scale(c1, x1, len, 1);
    }
  });
}

void apply_phase(cplx* amps, int n, std::uint64_t ones, cplx phase) {
  // The lowest `low` bits are all required: each block of 2^low amplitudes holds exactly
  // one amplitude to change, its last.
  const int low = std::countr_one(ones);
  const std::uint64_t block_ones = ones >> low;
  const std::uint64_t last = (std::uint64_t{1} << low) - 1;
  const Coef c = coef(phase);
  double* d = doubles(amps);
  for_each_run(n - low, block_ones, [=](std::uint64_t base, std::uint64_t len) {
    loops::scale(c, d + 2 * (((base | block_ones) << low) | last), len, std::uint64_t{1} << low);
  });
}

void apply_x(cplx* amps, int n, int target, std::uint64_t ctrl) {
  for_each_pair_run(amps, n, target, ctrl, [](double* x0, double* x1, std::uint64_t len, bool neighbours) {
    if (neighbours) {
      for (std::uint64_t j = 0; j < len; ++j) swap_amplitudes(x0 + 4 * j, x0 + 4 * j + 2);
    } else {
      for (std::uint64_t j = 0; j < len; ++j) swap_amplitudes(x0 + 2 * j, x1 + 2 * j);
    }
  });
}

void apply_swap(cplx* amps, int n, int q0, int q1, std::uint64_t ctrl) {
  const std::uint64_t b0 = std::uint64_t{1} << q0, b1 = std::uint64_t{1} << q1;
  double* d = doubles(amps);
  for_each_run(n, ctrl | b0 | b1, [=](std::uint64_t base, std::uint64_t len) {
    double* x = d + 2 * ((base | ctrl) + b0);
    double* y = d + 2 * ((base | ctrl) + b1);
    for (std::uint64_t j = 0; j < len; ++j) swap_amplitudes(x + 2 * j, y + 2 * j);
  });
}

}  // namespace tarnix::kernels
