#include "tarnix/diagonal_pass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "tarnix/bit_helpers.h"
#include "tarnix/complex_ops.h"
#include "tarnix/kernels.h"
#include "tarnix/vector_loops.h"

namespace tarnix {
namespace {

// A group spans at most this many higher bits: 16 tables of 32 KiB.
constexpr int kMaxGroupBits = 4;

// A mask phase as a factor: the phase of a gate controlled by all but one of its bits.
PhaseFactor as_factor(std::uint64_t mask, cplx z) {
  PhaseFactor f{{}, mask & (~mask + 1), 1.0, z};
  for (std::uint64_t m = mask & (mask - 1); m; m &= m - 1) f.controls.push_back(m & (~m + 1));
  return f;
}

// The one table bit that a narrow item reads, from its bits within the table (exactly one).
// The top table bit is or-ed in so that the position is below kTableQubits whatever the
// argument, visibly to the compiler: it indexes a table of one entry per table bit.
int narrow_bit(std::uint64_t bits_in_table) {
  return std::countr_zero(bits_in_table | bit(DiagonalPass::kTableQubits - 1));
}

}  // namespace

struct DiagonalPass::WideItems {
  std::vector<MaskPhase> phases;
  std::vector<PhaseFactor> factors;
};

DiagonalPass::DiagonalPass(const std::vector<PhaseFactor>& factors, int block_qubits)
    : block_qubits_(block_qubits),
      table_qubits_(std::min(block_qubits, kTableQubits)),
      low_mask_(bit(table_qubits_) - 1) {
  if (block_qubits_ <= kTableQubits) {
    one_by_one_ = factors;
    return;
  }
  low_table_.assign(bit(table_qubits_), cplx(1.0));
  WideItems wide;
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  for (const PhaseFactor& f : factors) {
    meter.credit(bit(table_qubits_));
    sort_factor(f, wide);
  }
  build_groups(wide, meter);
}

std::uint64_t DiagonalPass::work_per_block() const {
  const std::uint64_t size = bit(block_qubits_);
  if (block_qubits_ <= kTableQubits) return size * std::max<std::uint64_t>(1, one_by_one_.size());
  const std::uint64_t per_stretch = high_phases_.size() + high_factors_.size() + narrow_phases_.size() +
                                    narrow_factors_.size();
  return size * (1 + groups_.size() + general_.size()) + bit(block_qubits_ - table_qubits_) * per_stretch;
}

// A controlled diagonal gate is a phase f0 where its controls are 1 and a phase f1 / f0
// where its target is 1 as well: mask phases, which the tables below combine cheaply.
void DiagonalPass::sort_factor(const PhaseFactor& f, WideItems& wide) {
  const std::uint64_t support = support_of(f);
  if ((support & ~low_mask_) == 0) {
    apply_phase_factor(low_table_.data(), table_qubits_, f);
    low_table_used_ = true;
  } else if (is_gate_like(f)) {
    const std::uint64_t controls = support & ~f.selector;
    if (f.f0 != cplx(1.0)) sort_mask_phase({controls, f.f0}, wide);
    const cplx rest = f.f0 == cplx(1.0) ? f.f1 : f.f1 / f.f0;
    if (rest != cplx(1.0)) sort_mask_phase({support, rest}, wide);
  } else if ((support & low_mask_) == 0) {
    high_factors_.push_back(f);
  } else if (std::popcount(support & low_mask_) == 1) {
    narrow_factors_.push_back(f);
  } else {
    wide.factors.push_back(f);
  }
}

void DiagonalPass::sort_mask_phase(const MaskPhase& p, WideItems& wide) {
  const std::uint64_t low = p.mask & low_mask_;
  if ((p.mask & ~low_mask_) == 0) {
    kernels::apply_phase(low_table_.data(), table_qubits_, low, p.z);
    low_table_used_ = true;
  } else if (low == 0) {
    high_phases_.push_back(p);
  } else if (std::popcount(low) == 1) {
    narrow_phases_.push_back(p);
  } else {
    wide.phases.push_back(p);
  }
}

// The higher bits that wide items read together are grouped, at most kMaxGroupBits per
// group; an item that would make a group larger is evaluated at every index instead.
void DiagonalPass::build_groups(const WideItems& wide, InterruptionMeter& meter) {
  std::vector<std::uint64_t> groups;
  const auto place = [&](std::uint64_t high) {
    std::uint64_t merged = high;
    for (std::uint64_t g : groups) {
      if (g & high) merged |= g;
    }
    if (std::popcount(merged) > kMaxGroupBits) return false;
    std::erase_if(groups, [&](std::uint64_t g) { return (g & high) != 0; });
    groups.push_back(merged);
    return true;
  };
  std::vector<MaskPhase> phases;
  std::vector<PhaseFactor> factors;
  for (const MaskPhase& p : wide.phases) {
    if (place(p.mask & ~low_mask_)) {
      phases.push_back(p);
    } else {
      general_.push_back(as_factor(p.mask, p.z));
    }
  }
  for (const PhaseFactor& f : wide.factors) {
    if (place(support_of(f) & ~low_mask_)) {
      factors.push_back(f);
    } else {
      general_.push_back(f);
    }
  }

  const std::uint64_t size = bit(table_qubits_);
  for (std::uint64_t bits : groups) {
    const int m = std::popcount(bits);
    std::vector<cplx> tables(size << m, cplx(1.0));
    // Table a first holds the phases whose higher bits are exactly the subset a of the
    // group; the subset products then give every phase whose higher bits lie within a.
    for (const MaskPhase& p : phases) {
      if ((p.mask & ~low_mask_ & ~bits) != 0) continue;
      meter.credit(size);
      const std::uint64_t a = extract(p.mask, bits);
      kernels::apply_phase(tables.data() + a * size, table_qubits_, p.mask & low_mask_, p.z);
    }
    for (int t = 0; t < m; ++t) {
      for (std::uint64_t a = 0; a < bit(m); ++a) {
        if ((a >> t) & 1) {
          loops::multiply_by(doubles(tables.data() + a * size), doubles(tables.data() + (a ^ bit(t)) * size), size);
        }
      }
    }
    for (const PhaseFactor& f : factors) {
      if ((support_of(f) & ~low_mask_ & ~bits) != 0) continue;
      meter.credit(size << m);
      for (std::uint64_t a = 0; a < bit(m); ++a) {
        const std::uint64_t high = deposit(a, bits);
        for (std::uint64_t j = 0; j < size; ++j) tables[a * size + j] *= value_at(f, high | j);
      }
    }
    groups_.push_back({bits, std::move(tables)});
  }
}

bool DiagonalPass::depends_on_high_bits() const {
  return !high_phases_.empty() || !high_factors_.empty() || !narrow_phases_.empty() ||
         !narrow_factors_.empty() || !groups_.empty() || !general_.empty();
}

void DiagonalPass::build_table(std::uint64_t high, double* table) const {
  const std::uint64_t size = bit(table_qubits_);
  cplx scalar = 1.0;
  for (const MaskPhase& p : high_phases_) {
    if ((high & p.mask) == p.mask) scalar *= p.z;
  }
  for (const PhaseFactor& f : high_factors_) scalar *= value_at(f, high);

  // One-qubit phases per table bit, (value where the bit is 0, where it is 1).
  std::array<std::array<cplx, 2>, kTableQubits> pair;
  pair.fill({1.0, 1.0});
  std::uint64_t used = 0;
  for (const MaskPhase& p : narrow_phases_) {
    const std::uint64_t needed = p.mask & ~low_mask_;
    if ((high & needed) != needed) continue;
    const int q = narrow_bit(p.mask & low_mask_);
    pair[static_cast<std::size_t>(q)][1] *= p.z;
    used |= bit(q);
  }
  for (const PhaseFactor& f : narrow_factors_) {
    const int q = narrow_bit(support_of(f) & low_mask_);
    pair[static_cast<std::size_t>(q)][0] *= value_at(f, high);
    pair[static_cast<std::size_t>(q)][1] *= value_at(f, high | bit(q));
    used |= bit(q);
  }

  const double* low = doubles(low_table_.data());
  if (used != 0) {
    // The product of the one-qubit phases, by doubling.
    table[0] = scalar.real();
    table[1] = scalar.imag();
    for (int q = 0; q < table_qubits_; ++q) {
      const std::uint64_t half = bit(q);
      const auto& [f0, f1] = pair[static_cast<std::size_t>(q)];
      if ((used >> q) & 1) {
        loops::write_scaled(table + 2 * half, table, coef(f1), half);
        if (f0 != cplx(1.0)) loops::scale(coef(f0), table, half, 1);
      } else {
        std::copy(table, table + 2 * half, table + 2 * half);
      }
    }
    if (low_table_used_) loops::multiply_by(table, low, size);
  } else if (low_table_used_) {
    loops::write_scaled(table, low, coef(scalar), size);
  } else {
    for (std::uint64_t j = 0; j < size; ++j) {
      table[2 * j] = scalar.real();
      table[2 * j + 1] = scalar.imag();
    }
  }
  for (const Group& g : groups_) {
    loops::multiply_by(table, doubles(g.tables.data() + size * extract(high, g.bits)), size);
  }
  for (const PhaseFactor& f : general_) {
    for (std::uint64_t j = 0; j < size; ++j) {
      const cplx v = value_at(f, high | j);
      if (v != cplx(1.0)) multiply(table + 2 * j, coef(v));
    }
  }
}

void DiagonalPass::apply_to_block(cplx* block, std::uint64_t outer) const {
  if (block_qubits_ <= kTableQubits) {
    for (const PhaseFactor& f : one_by_one_) apply_phase_factor(block, block_qubits_, f);
    return;
  }
  const std::uint64_t size = bit(table_qubits_);
  const std::uint64_t stretches = bit(block_qubits_ - table_qubits_);
  double* d = doubles(block);
  if (!depends_on_high_bits()) {
    if (!low_table_used_) return;
    const double* low = doubles(low_table_.data());
    for (std::uint64_t k = 0; k < stretches; ++k) loops::multiply_by(d + 2 * k * size, low, size);
    return;
  }
  alignas(64) double table[2 << kTableQubits];
  for (std::uint64_t k = 0; k < stretches; ++k) {
    build_table(outer | (k << table_qubits_), table);
    loops::multiply_by(d + 2 * k * size, table, size);
  }
}

}  // namespace tarnix
