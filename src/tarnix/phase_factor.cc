#include "tarnix/phase_factor.h"

#include <bit>
#include <utility>

#include "tarnix/bit_helpers.h"
#include "tarnix/complex_ops.h"
#include "tarnix/index_loops.h"
#include "tarnix/kernels.h"
#include "tarnix/vector_loops.h"

namespace tarnix {
namespace {

inline int parity(std::uint64_t x) { return std::popcount(x) & 1; }

bool controls_hold(const PhaseFactor& f, std::uint64_t index) {
  for (std::uint64_t c : f.controls) {
    if (!parity(index & c)) return false;
  }
  return true;
}

// Factors on a few bits visit the other bits' combinations once and change, for each,
// the few values that are not multiplied by 1; wider ones test every index.
constexpr int kSmallSupport = 6;

void apply_small_support(cplx* values, int n, const PhaseFactor& f, std::uint64_t support) {
  std::vector<std::pair<std::uint64_t, Coef>> changes;
  for (std::uint64_t s = 0; s < (std::uint64_t{1} << std::popcount(support)); ++s) {
    const std::uint64_t offset = deposit(s, support);
    const cplx v = value_at(f, offset);
    if (v != cplx(1.0)) changes.emplace_back(offset, coef(v));
  }
  double* d = doubles(values);
  for_each_run(n, support, [&](std::uint64_t base, std::uint64_t len) {
    for (const auto& [offset, c] : changes) loops::scale(c, d + 2 * (base + offset), len, 1);
  });
}

void apply_by_scan(cplx* values, int n, const PhaseFactor& f) {
  const Coef c[2] = {coef(f.f0), coef(f.f1)};
  double* d = doubles(values);
  for (std::uint64_t i = 0; i < (std::uint64_t{1} << n); ++i) {
    if (controls_hold(f, i)) multiply(d + 2 * i, c[parity(i & f.selector)]);
  }
}

}  // namespace

cplx value_at(const PhaseFactor& f, std::uint64_t index) {
  if (!controls_hold(f, index)) return 1.0;
  return parity(index & f.selector) ? f.f1 : f.f0;
}

std::uint64_t support_of(const PhaseFactor& f) {
  std::uint64_t bits = f.selector;
  for (std::uint64_t c : f.controls) bits |= c;
  return bits;
}

bool is_gate_like(const PhaseFactor& f) {
  for (std::uint64_t c : f.controls) {
    if (std::popcount(c) != 1) return false;
  }
  return std::popcount(f.selector) == 1;
}

void apply_phase_factor(cplx* values, int n, const PhaseFactor& f) {
  const std::uint64_t support = support_of(f);
  if (is_gate_like(f)) {
    kernels::apply_diagonal(values, n, std::countr_zero(f.selector), support & ~f.selector, f.f0, f.f1);
  } else if (std::popcount(support) <= kSmallSupport) {
    apply_small_support(values, n, f, support);
  } else {
    apply_by_scan(values, n, f);
  }
}

}  // namespace tarnix
