// A circuit that prepares a given state from |0...0>, built from the SDK's own gates so
// that it can be appended, inverted and controlled like any circuit.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "tarnix/circuit.h"

namespace tarnix {

// How far from 1 the norm of an amplitude vector may be.
inline constexpr double kUnitNormTolerance = 1e-8;

// A vector normalised in a coarser precision than double (float32, float16) is a unit
// vector only to that precision: its norm may lie this many machine epsilons of it from 1.
inline constexpr double kUnitNormEpsilons = 4.0;

// How far from 1 the norm may be for amplitudes given in numbers whose machine epsilon is
// `epsilon`: the larger of kUnitNormTolerance and kUnitNormEpsilons of them.
inline double unit_norm_tolerance(double epsilon) { return std::max(kUnitNormTolerance, kUnitNormEpsilons * epsilon); }

// The circuit taking |0...0> to sum_i v[i] |i>, bit k of i on qubits[k], global phase
// included. `qubits` must be distinct and non-negative, `v` must hold 2^qubits.size()
// entries of unit norm within unit_norm_tolerance(epsilon), `epsilon` being the machine
// epsilon of the numbers the caller's vector held (std::invalid_argument otherwise); the
// state prepared is v scaled to norm 1. With no qubits there is nothing to carry a phase,
// so the one entry must be 1.
Circuit amplitude_encoding_circuit(const std::vector<int>& qubits, const std::vector<cplx>& v,
                                   double epsilon = std::numeric_limits<double>::epsilon());

}  // namespace tarnix
