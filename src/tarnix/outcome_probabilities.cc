#include "tarnix/outcome_probabilities.h"

#include <string>

#include "tarnix/branch_walk.h"
#include "tarnix/memory_limits.h"

namespace tarnix {
namespace {

// Bytes per outcome of the table and of the mapping a caller builds from it (a key string,
// a number and a slot per outcome): 2^7.
constexpr std::int64_t kLog2BytesPerOutcome = 7;

}  // namespace

OutcomeProbabilities outcome_probabilities(const Program& program) {
  BranchWalk walk(program);
  const std::int64_t width = static_cast<std::int64_t>(walk.bits().cbits.size());
  if (!fits_in_memory(width + kLog2BytesPerOutcome)) {
    throw NotEnoughMemory("the 2^" + std::to_string(width) + " outcomes of " + std::to_string(width) +
                          " measured classical bits do not fit in memory");
  }
  return {walk.bits().cbits, walk.probabilities()};
}

}  // namespace tarnix
