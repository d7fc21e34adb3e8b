#include "tarnix/fresh_start.h"

#include "tarnix/interruption.h"

namespace tarnix {

FreshStart::FreshStart(const Program& program, std::size_t end) {
  const OperationList& ops = program.operations();
  const PreparedRun* run = leading_run(program.prepared(), [&](std::size_t i) {
    const Gate* g = std::get_if<Gate>(&ops[i]);
    return g && g->is_identity();
  });
  std::size_t first = 0;
  if (run && run->end <= end) {
    written_ = run->state;
    first = run->end;
  }
  gates_ = CompiledCircuit({}, !written_);
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (std::size_t i = first; i < end; ++i) {
    meter.credit(1);
    if (const Gate* g = std::get_if<Gate>(&ops[i])) gates_.add(*g);
  }
}

StateVector FreshStart::run(int num_qubits) const {
  // After a written prepared run the gates are not compiled from |0...0>, so they never
  // start with a product state that overwrites.
  if (!gates_.overwrites_state(num_qubits)) {
    StateVector state(num_qubits);
    run(state);
    return state;
  }
  StateVector state(num_qubits, StateVector::Unwritten{});
  gates_.apply(state.data(), num_qubits);
  return state;
}

void FreshStart::run(StateVector& state) const {
  if (written_) write_prepared_state(state.data(), state.num_qubits(), *written_);
  gates_.apply(state.data(), state.num_qubits());
}

}  // namespace tarnix
