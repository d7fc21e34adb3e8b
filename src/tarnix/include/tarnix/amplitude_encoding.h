// A circuit that prepares a given state from |0...0>, built from the SDK's own gates so
// that it can be appended, inverted and controlled like any circuit.
#pragma once

#include <vector>

#include "tarnix/circuit.h"

namespace tarnix {

// How far from 1 the norm of an amplitude vector may be.
inline constexpr double kUnitNormTolerance = 1e-8;

// The circuit taking |0...0> to sum_i v[i] |i>, bit k of i on qubits[k], global phase
// included. `qubits` must be distinct and non-negative, `v` must hold 2^qubits.size()
// entries of unit norm (std::invalid_argument otherwise). With no qubits there is nothing
// to carry a phase, so the one entry must be 1.
Circuit amplitude_encoding_circuit(const std::vector<int>& qubits, const std::vector<cplx>& v);

}  // namespace tarnix
