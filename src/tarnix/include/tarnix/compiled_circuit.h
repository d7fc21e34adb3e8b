// A list of gates compiled once into sweeps over the state (see fusion.h and sweep_plan.h):
// controls resolved to bit masks, inversion applied, identities dropped, gates merged where
// they can, and passes grouped so that each sweep reads the state once.
#pragma once

#include <span>
#include <vector>

#include "tarnix/sweep.h"
#include "tarnix/gate.h"
#include "tarnix/gate_op.h"
#include "tarnix/interruption.h"

namespace tarnix {

class CompiledCircuit {
 public:
  CompiledCircuit() = default;
  // `from_zero_state`: the circuit is only ever applied to a fresh |0...0> state, so its
  // leading one-qubit gates may be written as a product state.
  explicit CompiledCircuit(std::span<const Gate> gates, bool from_zero_state = false);

  void add(const Gate& gate);
  // Applies the circuit to a state of n qubits (n above every qubit used). The sweeps are
  // compiled on the first call for a given n; not for concurrent use. Compiling and
  // applying stop when the user interrupts (see interruption.h): the circuit stays as it
  // was, the state is left partly computed, for the caller to drop.
  void apply(cplx* amps, int n) const;
  // The same, crediting the work to a loop's meter: for a loop that applies the circuit
  // many times, each time perhaps far more briefly than a clock read takes.
  void apply(cplx* amps, int n, InterruptionMeter& meter) const;
  // Whether apply(amps, n) writes every amplitude before reading any, so that the state it
  // is applied to need not hold |0...0> first (compiles like apply).
  bool overwrites_state(int n) const;

 private:
  void compile_for(int n) const;

  std::vector<GateOp> ops_;
  bool from_zero_state_ = false;
  mutable int compiled_for_ = -1;
  mutable std::vector<Sweep> sweeps_;
};

}  // namespace tarnix
