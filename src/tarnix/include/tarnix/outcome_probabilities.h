// The exact probability of every outcome of a program's measured classical bits, computed
// from amplitudes instead of sampled.
#pragma once

#include <vector>

#include "tarnix/program.h"

namespace tarnix {

struct OutcomeProbabilities {
  std::vector<int> cbits;             // the measured classical bits, ascending
  std::vector<double> probabilities;  // 2^cbits.size() entries; bit j of an index is cbits[j]
};

// A measurement that a later gate depends on splits the computation into its two
// outcomes, each weighted by its probability; the measurements after the last such one
// are read from the final state (see branch_walk.h). A program without measurement has
// one outcome, of no classical bits.
OutcomeProbabilities outcome_probabilities(const Program& program);

}  // namespace tarnix
