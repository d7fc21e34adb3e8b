// States known to be prepared by a run of gates. An amplitude encoding records the state
// its gates prepare from |0...0>, and the record travels with the gates when they are
// appended to circuits and programs; a run that starts a fresh register with those gates
// writes the state directly instead of applying them (the same state up to rounding).
// The reference engine always applies the gates.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "tarnix/gate.h"

namespace tarnix {

struct PreparedState {
  std::vector<int> qubits;       // bit k of an amplitude's index on qubits[k]
  std::vector<cplx> amplitudes;  // 2^qubits.size() entries of unit norm
};

// Gates [begin, end) of a circuit, or operations of a program, take the qubits of `state`
// from |0...0> to it and leave every other qubit alone.
struct PreparedRun {
  std::size_t begin;
  std::size_t end;
  std::shared_ptr<const PreparedState> state;
};

// `runs` (ascending) with every position moved by `offset`, appended to `into`.
void append_shifted(std::vector<PreparedRun>& into, const std::vector<PreparedRun>& runs, std::size_t offset);

// The run a fresh register can be written from: the first of `runs` when only identity
// gates stand before it (is_identity_at(i) for every position i before it), unless the
// reference engine is on. Null otherwise.
template <class IsIdentityAt>
const PreparedRun* leading_run(const std::vector<PreparedRun>& runs, IsIdentityAt is_identity_at);

// Writes the state into a fresh |0...0> register of n qubits (its qubits below n).
void write_prepared_state(cplx* amps, int n, const PreparedState& state);

bool direct_writes_enabled();

template <class IsIdentityAt>
const PreparedRun* leading_run(const std::vector<PreparedRun>& runs, IsIdentityAt is_identity_at) {
  if (runs.empty() || !direct_writes_enabled()) return nullptr;
  for (std::size_t i = 0; i < runs.front().begin; ++i) {
    if (!is_identity_at(i)) return nullptr;
  }
  return &runs.front();
}

}  // namespace tarnix
