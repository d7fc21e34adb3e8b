// Runs of diagonal gates, to be merged into one pass over the state. A run may pass
// through CNOT ladders: CNOT(c, t) makes wire t carry the parity of the original bits of c
// and t, so a diagonal gate after it acts on that parity, and once every wire carries its
// own bit again (CNOT(a, b) ... RZ(b) ... CNOT(a, b)) the run's product is diagonal. The
// product is kept as factors on parities of index bits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tarnix/phase_factor.h"

namespace tarnix {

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

}  // namespace tarnix
