// Runs of diagonal gates merged into one pass over the state. A run may pass through
// CNOT ladders: CNOT(c, t) makes wire t carry the parity of the original bits of c and t,
// so a diagonal gate after it acts on that parity, and once every wire carries its own
// bit again (CNOT(a, b) ... RZ(b) ... CNOT(a, b)) the run's product is diagonal. The
// product is kept as factors on parities of index bits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tarnix/gate.h"

namespace tarnix {

// Multiplies every amplitude whose index has odd parity on each of `controls` by f0 when
// its parity on `selector` is even and by f1 when it is odd. Parities are bit masks.
struct PhaseFactor {
  std::vector<std::uint64_t> controls;  // ascending
  std::uint64_t selector;
  cplx f0, f1;
};

class DiagonalRunBuilder {
 public:
  DiagonalRunBuilder();

  // A diagonal diag(d0, d1) on `target` where the `ctrl_mask` qubits are 1.
  void add_diagonal(int target, std::uint64_t ctrl_mask, cplx d0, cplx d1);
  void add_cnot(int control, int target);
  // True when every wire carries its own bit, so the run so far is diagonal.
  bool wires_restored() const { return displaced_wires_ == 0; }
  std::size_t factor_count() const { return factors_.size(); }
  // The first `count` factors with like factors (same controls and selector) multiplied
  // together and factors that leave every amplitude unchanged dropped.
  std::vector<PhaseFactor> merged(std::size_t count) const;

 private:
  std::array<std::uint64_t, 64> wire_;  // the original bits whose parity each wire carries
  int displaced_wires_ = 0;
  std::vector<PhaseFactor> factors_;
};

// True when the controls and the selector are single bits: the factor is a controlled
// diagonal gate.
bool is_gate_like(const PhaseFactor& factor);

// Applies one factor to a state of n qubits (all of its bits below n).
void apply_phase_factor(cplx* amps, int n, const PhaseFactor& factor);

// The factors of a run applied in one pass: the state is processed in blocks of
// 2^kBlockBits amplitudes, each multiplied by a table of its phases. The table combines a
// fixed part (factors on the block's own bits), one-qubit parts whose values depend on the
// block's high bits, and a scalar.
class DiagonalPass {
 public:
  static constexpr int kBlockBits = 11;

  DiagonalPass(std::vector<PhaseFactor> factors, int n);
  void apply(cplx* amps, int n) const;

 private:
  void build_block_table(std::uint64_t high_bits, double* table) const;

  bool blocked_ = false;  // false: the factors are applied one by one
  std::vector<PhaseFactor> factors_;
  std::vector<double> low_table_;        // (re, im) per low index, or empty when all ones
  std::vector<PhaseFactor> high_;       // on the high bits only: a scalar per block
  std::vector<PhaseFactor> one_qubit_;  // high controls, selector with exactly one low bit
  std::vector<PhaseFactor> general_;    // everything else, applied to each block's table
};

}  // namespace tarnix
