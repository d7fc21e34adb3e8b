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
  StateVector state(program.num_qubits());
  FreshStart(program, program.operations().size()).run(state);
  return RunResult::exact(std::move(state));
}

}  // namespace tarnix
