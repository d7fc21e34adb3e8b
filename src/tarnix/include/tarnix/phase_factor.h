// The factors that diagonal passes are made of (see diagonal_run.h): a phase that depends
// on the parities of a few groups of index bits.
#pragma once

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

// The factor's value at an index.
cplx value_at(const PhaseFactor& factor, std::uint64_t index);

// Every bit the factor reads.
std::uint64_t support_of(const PhaseFactor& factor);

// True when the controls and the selector are single bits: the factor is a controlled
// diagonal gate.
bool is_gate_like(const PhaseFactor& factor);

// Multiplies a table of 2^n values (a state, or a diagonal being built) by the factor, all
// of whose bits lie below n.
void apply_phase_factor(cplx* values, int n, const PhaseFactor& factor);

}  // namespace tarnix
