// One-qubit matrices on two or three qubits applied in one pass: each group of 4 or 8
// amplitudes that the matrices mix is read once, mixed by all of them in registers and
// written once, which halves or thirds the trips through the cache of applying them one
// by one. Matrices of one form (see vector_loops.h) get exactly the operations of the
// one-by-one loops, in the same order; a layer of mixed forms uses the general products.
#pragma once

#include <cstdint>

#include "tarnix/vector_loops.h"

namespace tarnix::loops {

constexpr int kMaxLayerMatrices = 3;
// The lowest target a layer may have: runs of 4 amplitudes fill a vector.
constexpr int kMinLayerTarget = 2;

// Applies matrices[k] (row-major) on targets[k] for k = 0, 1, ... < count (2 or 3), the
// targets distinct and at least kMinLayerTarget, in a state of 2^n amplitudes.
void mix_layer(const Coef (*matrices)[4], const int* targets, int count, double* amps, int n);

}  // namespace tarnix::loops
