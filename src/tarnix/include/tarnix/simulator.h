// Runs programs on a state vector.
#pragma once

#include <cstdint>

#include "tarnix/program.h"
#include "tarnix/run_result.h"

namespace tarnix {

// A program without measurement yields its exact final state (no random draw, shots
// ignored). A measured program yields `shots` (>= 0) samples of its classical bits,
// drawn branch by branch (see branch_walk.h).
RunResult run_program(const Program& program, std::int64_t shots);

}  // namespace tarnix
