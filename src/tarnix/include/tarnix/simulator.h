// Runs programs on a state vector.
#pragma once

#include <cstdint>

#include "tarnix/program.h"
#include "tarnix/run_result.h"

namespace tarnix {

// A program without measurement yields its exact final state (no random draw, shots
// ignored). A measured program yields `shots` samples of its classical bits: drawn from one
// simulation when every measurement is terminal, else simulated shot by shot.
RunResult run_program(const Program& program, std::int64_t shots);

}  // namespace tarnix
