#include "tarnix/compiled_circuit.h"

#include "tarnix/fusion.h"
#include "tarnix/reference_engine.h"
#include "tarnix/sweep_plan.h"

namespace tarnix {

CompiledCircuit::CompiledCircuit(std::span<const Gate> gates, bool from_zero_state)
    : from_zero_state_(from_zero_state) {
  ops_.reserve(gates.size());
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (const Gate& g : gates) {
    meter.credit(1);
    add(g);
  }
}

void CompiledCircuit::add(const Gate& gate) {
  if (gate.is_identity()) return;
  ops_.push_back(lower_gate(gate));
  compiled_for_ = -1;
}

void CompiledCircuit::compile_for(int n) const {
  if (compiled_for_ == n) return;
  sweeps_ = plan_sweeps(fuse(ops_, n, from_zero_state_), n);
  compiled_for_ = n;
}

void CompiledCircuit::apply(cplx* amps, int n) const {
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  apply(amps, n, meter);
}

void CompiledCircuit::apply(cplx* amps, int n, InterruptionMeter& meter) const {
  if (reference_engine_enabled()) return apply_one_by_one(ops_, amps, n, meter);
  compile_for(n);
  for (const Sweep& s : sweeps_) s.apply(amps, meter);
}

bool CompiledCircuit::overwrites_state(int n) const {
  if (reference_engine_enabled()) return false;
  compile_for(n);
  return !sweeps_.empty() && sweeps_.front().overwrites();
}

}  // namespace tarnix
