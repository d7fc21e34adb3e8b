// The 2^n complex amplitudes of an n-qubit register; qubit k is bit k of an index.
#pragma once

#include <vector>

#include "tarnix/circuit.h"
#include "tarnix/state_memory.h"

namespace tarnix {

class StateVector {
 public:
  // |0...0>, refused (NotEnoughMemory) before allocating when it would not fit.
  explicit StateVector(int num_qubits);
  // Amplitudes of any value, for a caller that writes every one of them before reading any
  // (a run whose first pass writes a product state, see FreshStart).
  struct Unwritten {};
  StateVector(int num_qubits, Unwritten);
  // Copies are refused like new states when they would not fit.
  StateVector(const StateVector& other);
  StateVector& operator=(const StateVector& other) = default;
  StateVector(StateVector&& other) noexcept = default;
  StateVector& operator=(StateVector&& other) noexcept = default;

  int num_qubits() const { return num_qubits_; }
  const Amplitudes& amplitudes() const { return amps_; }
  // Writable amplitudes; the state no longer counts as fresh.
  cplx* data() {
    fresh_ = false;
    return amps_.data();
  }
  // Hands the amplitudes over without a copy; the state is empty afterwards.
  Amplitudes take_amplitudes() && { return std::move(amps_); }

  void reset_to_zero_state();
  // Applies the circuit in place; its qubits must lie below num_qubits (std::invalid_argument,
  // the message naming evolve). On a state still |0...0> since it was made, a leading
  // prepared run of the circuit is written directly (see prepared_state.h).
  void evolve(const Circuit& circuit);

 private:
  int num_qubits_;
  Amplitudes amps_;
  bool fresh_ = true;  // |0...0>, never evolved
};

}  // namespace tarnix
