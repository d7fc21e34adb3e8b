#include "tarnix/kernels.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace tarnix::kernels {
namespace {

// States with at least this many amplitudes are processed by all threads. Every
// amplitude is computed independently, so the result does not depend on the thread count.
constexpr std::uint64_t kParallelThreshold = 1ull << 14;

// The fixed bit positions of a kernel (targets and controls), ascending.
struct FixedBits {
  int pos[64];
  int count = 0;

  FixedBits(std::uint64_t mask) {
    while (mask) {
      pos[count++] = std::countr_zero(mask);
      mask &= mask - 1;
    }
  }

  // Spreads the bits of k over the free positions, leaving the fixed ones 0.
  std::uint64_t deposit(std::uint64_t k) const {
    for (int j = 0; j < count; ++j) {
      const std::uint64_t low = k & ((1ull << pos[j]) - 1);
      k = ((k >> pos[j]) << (pos[j] + 1)) | low;
    }
    return k;
  }
};

// Calls body(base) for every index whose fixed bits are 0; base | ctrl_mask is then the
// index with all controls set and the targets 0.
template <class Body>
void for_each_base(int n, std::uint64_t fixed_mask, Body body) {
  const FixedBits fixed(fixed_mask);
  const std::int64_t count = static_cast<std::int64_t>((1ull << n) >> fixed.count);
#pragma omp parallel for schedule(static) if (count >= static_cast<std::int64_t>(kParallelThreshold))
  for (std::int64_t k = 0; k < count; ++k) body(fixed.deposit(static_cast<std::uint64_t>(k)));
}

}  // namespace

void apply_matrix(cplx* a, int n, int target, std::uint64_t ctrl, const Matrix2& m) {
  const std::uint64_t t = 1ull << target;
  for_each_base(n, ctrl | t, [=](std::uint64_t base) {
    const std::uint64_t i0 = base | ctrl, i1 = i0 | t;
    const cplx x0 = a[i0], x1 = a[i1];
    a[i0] = m[0] * x0 + m[1] * x1;
    a[i1] = m[2] * x0 + m[3] * x1;
  });
}

void apply_diagonal(cplx* a, int n, int target, std::uint64_t ctrl, cplx d0, cplx d1) {
  const std::uint64_t t = 1ull << target;
  for_each_base(n, ctrl | t, [=](std::uint64_t base) {
    const std::uint64_t i0 = base | ctrl;
    a[i0] *= d0;
    a[i0 | t] *= d1;
  });
}

void apply_x(cplx* a, int n, int target, std::uint64_t ctrl) {
  const std::uint64_t t = 1ull << target;
  for_each_base(n, ctrl | t, [=](std::uint64_t base) {
    const std::uint64_t i0 = base | ctrl;
    std::swap(a[i0], a[i0 | t]);
  });
}

void apply_swap(cplx* a, int n, int q0, int q1, std::uint64_t ctrl) {
  const std::uint64_t b0 = 1ull << q0, b1 = 1ull << q1;
  for_each_base(n, ctrl | b0 | b1, [=](std::uint64_t base) {
    const std::uint64_t i = base | ctrl;
    std::swap(a[i | b0], a[i | b1]);
  });
}

}  // namespace tarnix::kernels
