// A program with one circuit repeated many times before its measurements, run without
// building the copies: the block is compiled once and applied `times` times.
#pragma once

#include <cstdint>

#include "tarnix/circuit.h"
#include "tarnix/program.h"
#include "tarnix/run_result.h"

namespace tarnix {

// What run_program(P, shots) gives for the program P made of `program`'s gates, then
// `times` copies of `block`, then `program`'s measurements. Every measurement of `program`
// must come after all of its gates (std::invalid_argument otherwise), and the block's qubits
// must lie below program.num_qubits(). Sampling draws from the SDK's generator as
// run_program's terminal measurements do.
RunResult run_with_repeated_block(const Program& program, const Circuit& block, std::int64_t times,
                                  std::int64_t shots);

}  // namespace tarnix
