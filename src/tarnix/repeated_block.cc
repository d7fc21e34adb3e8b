#include "tarnix/repeated_block.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "tarnix/classical_record.h"
#include "tarnix/compiled_circuit.h"
#include "tarnix/fresh_start.h"
#include "tarnix/interruption.h"
#include "tarnix/state_readout.h"
#include "tarnix/state_vector.h"

namespace tarnix {

RunResult run_with_repeated_block(const Program& program, const Circuit& block, std::int64_t times,
                                  std::int64_t shots) {
  if (block.max_qubit() >= program.num_qubits()) {
    throw std::invalid_argument("run_with_repeated_block: the block acts outside the program's register");
  }
  std::vector<Measurement> measurements;
  for (const Operation& op : program.operations()) {
    if (const Measurement* m = std::get_if<Measurement>(&op)) {
      measurements.push_back(*m);
    } else if (!measurements.empty()) {
      throw std::invalid_argument("run_with_repeated_block: a gate follows a measurement");
    }
  }
  StateVector state = FreshStart(program, program.operations().size()).run(program.num_qubits());
  const CompiledCircuit repeated(block.gates);
  // One meter for all repetitions: a small block on a small state takes less time than
  // a clock read, and may be repeated a billion times.
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  for (std::int64_t i = 0; i < times; ++i) repeated.apply(state.data(), state.num_qubits(), meter);
  if (measurements.empty()) return RunResult::exact(std::move(state));

  MeasuredBits bits(program);
  const FinalReads reads(bits, measurements);
  Histogram records;
  if (shots > 0) {
    for (const auto& [outcome, count] : sample(state.data(), state.num_qubits(), reads.qubits(), shots)) {
      records.emplace_back(reads(0, outcome), count);
    }
  }
  return RunResult::sampled(program.num_qubits(), std::move(bits), merged(std::move(records)), shots);
}

}  // namespace tarnix
