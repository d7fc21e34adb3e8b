#include "tarnix/diagonal_pass.h"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

#include "tarnix/bit_helpers.h"
#include "tarnix/complex_ops.h"
#include "tarnix/index_loops.h"
#include "tarnix/kernels.h"
#include "tarnix/vector_loops.h"

namespace tarnix {
namespace {

constexpr std::uint64_t bit(int q) { return std::uint64_t{1} << q; }

inline int parity(std::uint64_t x) { return __builtin_parityll(x); }

bool controls_hold(const PhaseFactor& f, std::uint64_t index) {
  for (std::uint64_t c : f.controls) {
    if (!parity(index & c)) return false;
  }
  return true;
}

cplx value_at(const PhaseFactor& f, std::uint64_t index) {
  if (!controls_hold(f, index)) return 1.0;
  return parity(index & f.selector) ? f.f1 : f.f0;
}

std::uint64_t support_of(const PhaseFactor& f) {
  std::uint64_t bits = f.selector;
  for (std::uint64_t c : f.controls) bits |= c;
  return bits;
}

// Factors on a few bits visit the other bits' combinations once and change, for each,
// the few amplitudes whose value is not 1; wider ones test every index.
constexpr int kSmallSupport = 6;

void apply_small_support(cplx* amps, int n, const PhaseFactor& f, std::uint64_t support) {
  std::vector<std::pair<std::uint64_t, Coef>> changes;
  for (std::uint64_t s = 0; s < (std::uint64_t{1} << std::popcount(support)); ++s) {
    const std::uint64_t offset = deposit(s, support);
    const cplx v = value_at(f, offset);
    if (v != cplx(1.0)) changes.emplace_back(offset, coef(v));
  }
  double* d = doubles(amps);
  for_each_run(n, support, [&](std::uint64_t base, std::uint64_t len) {
    for (const auto& [offset, c] : changes) loops::scale(c, d + 2 * (base + offset), len, 1);
  });
}

void apply_by_scan(cplx* amps, int n, const PhaseFactor& f) {
  const Coef c[2] = {coef(f.f0), coef(f.f1)};
  double* d = doubles(amps);
  for_each_chunk(std::uint64_t{1} << n, 4096, runs_in_parallel(n),
                 [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      if (controls_hold(f, i)) multiply(d + 2 * i, c[parity(i & f.selector)]);
    }
  });
}

}  // namespace

DiagonalRunBuilder::DiagonalRunBuilder() {
  for (int q = 0; q < 64; ++q) wire_[static_cast<std::size_t>(q)] = bit(q);
}

void DiagonalRunBuilder::add_diagonal(int target, std::uint64_t ctrl_mask, cplx d0, cplx d1) {
  PhaseFactor f{{}, wire_[static_cast<std::size_t>(target)], d0, d1};
  for (std::uint64_t m = ctrl_mask; m; m &= m - 1) {
    f.controls.push_back(wire_[static_cast<std::size_t>(std::countr_zero(m))]);
  }
  std::sort(f.controls.begin(), f.controls.end());
  factors_.push_back(std::move(f));
}

void DiagonalRunBuilder::add_cnot(int control, int target) {
  std::uint64_t& w = wire_[static_cast<std::size_t>(target)];
  const bool was_displaced = w != bit(target);
  w ^= wire_[static_cast<std::size_t>(control)];
  displaced_wires_ += static_cast<int>(w != bit(target)) - static_cast<int>(was_displaced);
}

std::vector<PhaseFactor> DiagonalRunBuilder::merged(std::size_t count) const {
  std::vector<PhaseFactor> out;
  std::map<std::pair<std::vector<std::uint64_t>, std::uint64_t>, std::size_t> position;
  for (std::size_t i = 0; i < count; ++i) {
    const PhaseFactor& f = factors_[i];
    const auto [it, inserted] = position.try_emplace({f.controls, f.selector}, out.size());
    if (inserted) {
      out.push_back(f);
    } else {
      out[it->second].f0 *= f.f0;
      out[it->second].f1 *= f.f1;
    }
  }
  std::erase_if(out, [](const PhaseFactor& f) { return f.f0 == cplx(1.0) && f.f1 == cplx(1.0); });
  return out;
}

bool is_gate_like(const PhaseFactor& f) {
  for (std::uint64_t c : f.controls) {
    if (std::popcount(c) != 1) return false;
  }
  return std::popcount(f.selector) == 1;
}

void apply_phase_factor(cplx* amps, int n, const PhaseFactor& f) {
  const std::uint64_t support = support_of(f);
  if (is_gate_like(f)) {
    kernels::apply_diagonal(amps, n, std::countr_zero(f.selector), support & ~f.selector, f.f0, f.f1);
  } else if (std::popcount(support) <= kSmallSupport) {
    apply_small_support(amps, n, f, support);
  } else {
    apply_by_scan(amps, n, f);
  }
}

DiagonalPass::DiagonalPass(std::vector<PhaseFactor> factors, int n) {
  if (n <= kBlockBits || factors.size() < 2) {
    factors_ = std::move(factors);
    return;
  }
  blocked_ = true;
  const std::uint64_t low = bit(kBlockBits) - 1;
  std::vector<PhaseFactor> low_only;
  for (PhaseFactor& f : factors) {
    const std::uint64_t bits = support_of(f);
    std::uint64_t control_bits = 0;
    for (std::uint64_t c : f.controls) control_bits |= c;
    if ((bits & ~low) == 0) {
      low_only.push_back(std::move(f));
    } else if ((bits & low) == 0) {
      high_.push_back(std::move(f));
    } else if ((control_bits & low) == 0 && std::popcount(f.selector & low) == 1) {
      one_qubit_.push_back(std::move(f));
    } else {
      general_.push_back(std::move(f));
    }
  }
  if (!low_only.empty()) {
    std::vector<cplx> table(bit(kBlockBits), cplx(1.0));
    for (const PhaseFactor& f : low_only) apply_phase_factor(table.data(), kBlockBits, f);
    low_table_.resize(2 * table.size());
    for (std::size_t j = 0; j < table.size(); ++j) {
      low_table_[2 * j] = table[j].real();
      low_table_[2 * j + 1] = table[j].imag();
    }
  }
}

void DiagonalPass::build_block_table(std::uint64_t high_bits, double* table) const {
  constexpr std::uint64_t kSize = bit(kBlockBits);
  cplx scalar = 1.0;
  for (const PhaseFactor& f : high_) scalar *= value_at(f, high_bits);

  if (one_qubit_.empty()) {
    if (low_table_.empty()) {
      for (std::uint64_t j = 0; j < kSize; ++j) {
        table[2 * j] = scalar.real();
        table[2 * j + 1] = scalar.imag();
      }
    } else {
      loops::write_scaled(table, low_table_.data(), coef(scalar), kSize);
    }
  } else {
    // The one-qubit parts make a product over the low qubits, built by doubling.
    std::array<std::array<cplx, 2>, kBlockBits> pair{};
    std::uint64_t used = 0;
    for (auto& p : pair) p = {1.0, 1.0};
    for (const PhaseFactor& f : one_qubit_) {
      if (!controls_hold(f, high_bits)) continue;
      const int p = parity(high_bits & f.selector);
      const auto q = static_cast<std::size_t>(std::countr_zero(f.selector & (kSize - 1)));
      pair[q][0] *= p ? f.f1 : f.f0;
      pair[q][1] *= p ? f.f0 : f.f1;
      used |= bit(static_cast<int>(q));
    }
    table[0] = scalar.real();
    table[1] = scalar.imag();
    for (int q = 0; q < kBlockBits; ++q) {
      const std::uint64_t size = bit(q);
      const auto& [f0, f1] = pair[static_cast<std::size_t>(q)];
      if ((used >> q) & 1) {
        loops::write_scaled(table + 2 * size, table, coef(f1), size);
        loops::scale(coef(f0), table, size, 1);
      } else {
        std::copy(table, table + 2 * size, table + 2 * size);
      }
    }
    if (!low_table_.empty()) loops::multiply_by(table, low_table_.data(), kSize);
  }
  for (const PhaseFactor& f : general_) {
    for (std::uint64_t j = 0; j < kSize; ++j) {
      const cplx v = value_at(f, high_bits | j);
      if (v != cplx(1.0)) multiply(table + 2 * j, coef(v));
    }
  }
}

void DiagonalPass::apply(cplx* amps, int n) const {
  if (!blocked_) {
    for (const PhaseFactor& f : factors_) apply_phase_factor(amps, n, f);
    return;
  }
  constexpr std::uint64_t kSize = bit(kBlockBits);
  const bool same_for_every_block = high_.empty() && one_qubit_.empty() && general_.empty();
  double* d = doubles(amps);
  for_each_chunk(std::uint64_t{1} << (n - kBlockBits), 8, runs_in_parallel(n),
                 [&](std::uint64_t begin, std::uint64_t end) {
    std::vector<double> own_table(same_for_every_block ? 0 : 2 * kSize);
    const double* table = same_for_every_block ? low_table_.data() : own_table.data();
    for (std::uint64_t b = begin; b < end; ++b) {
      if (!same_for_every_block) build_block_table(b << kBlockBits, own_table.data());
      loops::multiply_by(d + 2 * (b << kBlockBits), table, kSize);
    }
  });
}

}  // namespace tarnix
