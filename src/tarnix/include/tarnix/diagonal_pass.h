// The factors of a diagonal run (see diagonal_run.h) applied in one pass over each block of
// the state, in tables of 2^kTableQubits phases that stay in the core's cache. The table of
// a stretch of the block is the product of
// - the factors on the table's own bits: one table, built once;
// - the factors on the bits above it: one scalar per stretch;
// - the factors that read one bit of the table and bits above it: a one-qubit phase per
//   table bit, multiplied out by doubling;
// - the factors that read several bits of the table and bits above it: per group of a few
//   higher bits, one table per value of the group, built once.
// Whatever fits none of these (rare: wide parities across many high bits) is evaluated
// at every index. A block of at most one table is multiplied by the factors one by one:
// a table would be used once, for the price of building it.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnix/interruption.h"
#include "tarnix/phase_factor.h"

namespace tarnix {

class DiagonalPass {
 public:
  static constexpr int kTableQubits = 11;

  // `factors` read bits of the numbering in which blocks hold 2^block_qubits amplitudes
  // (the sweep's, see sweep.h). Building the tables stops when the user interrupts.
  DiagonalPass(const std::vector<PhaseFactor>& factors, int block_qubits);

  // Multiplies the amplitudes of the block whose index bits above the block are `outer`.
  void apply_to_block(cplx* block, std::uint64_t outer) const;
  // About how many amplitudes apply_to_block touches, for the sweep's interruption meter:
  // a run of many factors on a small block, or of wide parities, costs many passes.
  std::uint64_t work_per_block() const;

 private:
  // Multiplies by z every index whose `mask` bits are all 1.
  struct MaskPhase {
    std::uint64_t mask;
    cplx z;
  };
  // The factors whose higher bits lie in `bits`: one table for each value of those bits.
  struct Group {
    std::uint64_t bits;
    std::vector<cplx> tables;  // 2^popcount(bits) tables of 2^kTableQubits phases
  };
  struct WideItems;

  void sort_factor(const PhaseFactor& factor, WideItems& wide);
  void sort_mask_phase(const MaskPhase& phase, WideItems& wide);
  void build_groups(const WideItems& wide, InterruptionMeter& meter);
  // The phases of the stretch whose index bits above the table are `high`.
  void build_table(std::uint64_t high, double* table) const;
  bool depends_on_high_bits() const;

  int block_qubits_;
  int table_qubits_;
  std::vector<PhaseFactor> one_by_one_;  // the factors of a block of at most one table
  std::uint64_t low_mask_;
  std::vector<cplx> low_table_;
  bool low_table_used_ = false;  // false: every entry is 1
  std::vector<MaskPhase> high_phases_;
  std::vector<PhaseFactor> high_factors_;
  std::vector<MaskPhase> narrow_phases_;
  std::vector<PhaseFactor> narrow_factors_;
  std::vector<Group> groups_;
  std::vector<PhaseFactor> general_;
};

}  // namespace tarnix
