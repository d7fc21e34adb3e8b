#include "tarnix/simulator.h"

#include "tarnix/branch_walk.h"
#include "tarnix/fresh_start.h"

namespace tarnix {

RunResult run_program(const Program& program, std::int64_t shots) {
  if (program.has_measurements()) {
    BranchWalk walk(program);
    Histogram records = walk.sample(shots);
    return RunResult::sampled(program.num_qubits(), walk.bits(), std::move(records), shots);
  }
  return RunResult::exact(FreshStart(program, program.operations().size()).run(program.num_qubits()));
}

}  // namespace tarnix
