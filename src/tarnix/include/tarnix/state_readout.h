// Reading a state of n qubits: the probabilities of one qubit's two outcomes, projection
// onto one of them, the marginal probabilities of listed qubits, and samples drawn from
// them. Every pass runs through the chunk loop of index_loops.h, in parallel for large
// states; sums are taken per chunk and added in chunk order, so no result depends on
// the number of threads. Qubits must be below n and distinct; nothing is checked here.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnix/gate.h"
#include "tarnix/sampler.h"

namespace tarnix {

// The probabilities of reading 0 and 1 (they sum to the state's squared norm).
struct OutcomeWeights {
  double zero = 0.0;
  double one = 0.0;
};

OutcomeWeights outcome_weights(const cplx* amps, int n, int qubit);

// Keeps the amplitudes in which `qubit` reads `outcome`, divided by sqrt(probability)
// (the probability of that outcome, > 0), and sets the others to zero.
void project(cplx* amps, int n, int qubit, int outcome, double probability);

// The probability of every value of the listed qubits, bit k of an index on qubits[k]
// (2^qubits.size() entries, each clamped into [0, 1]).
std::vector<double> marginal(const cplx* amps, int n, const std::vector<int>& qubits);

// `shots` draws of the listed qubits' values, bit k of a value on qubits[k].
Histogram sample(const cplx* amps, int n, const std::vector<int>& qubits, std::int64_t shots);

}  // namespace tarnix
