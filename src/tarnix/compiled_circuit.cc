#include "tarnix/compiled_circuit.h"

#include "tarnix/reference_engine.h"

namespace tarnix {

CompiledCircuit::CompiledCircuit(const std::vector<Gate>& gates, bool from_zero_state)
    : from_zero_state_(from_zero_state) {
  ops_.reserve(gates.size());
  for (const Gate& g : gates) add(g);
}

void CompiledCircuit::add(const Gate& gate) {
  if (gate.is_identity()) return;
  ops_.push_back(lower_gate(gate));
  compiled_for_ = -1;
}

void CompiledCircuit::apply(cplx* amps, int n) const {
  if (reference_engine_enabled()) return apply_one_by_one(ops_, amps, n);
  if (compiled_for_ != n) {
    passes_ = fuse(ops_, n, from_zero_state_);
    compiled_for_ = n;
  }
  for (const Pass& p : passes_) apply_pass(p, amps, n);
}

}  // namespace tarnix
