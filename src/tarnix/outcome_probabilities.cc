#include "tarnix/outcome_probabilities.h"

#include "tarnix/branch_walk.h"

namespace tarnix {

OutcomeProbabilities outcome_probabilities(const Program& program) {
  BranchWalk walk(program);
  return {walk.bits().cbits, walk.probabilities()};
}

}  // namespace tarnix
