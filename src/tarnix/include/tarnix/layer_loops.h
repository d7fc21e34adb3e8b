// One-qubit matrices on a few qubits applied in one pass: each group of up to 8 vectors of
// 4 amplitudes that the matrices mix is read once, mixed by all of them in registers and
// written once, which divides the trips through the cache of applying them one by one.
// Matrices on qubits 0 and 1 mix amplitudes inside each vector; they may lead a layer
// (target 0, target 1, or target 0 then 1), followed by up to three matrices on higher
// qubits, which mix whole vectors. Matrices of one form (see vector_loops.h) get exactly
// the operations of the one-by-one loops, in the same order; a layer of mixed forms uses
// the general products.
#pragma once

#include <cstdint>

#include "tarnix/vector_loops.h"

namespace tarnix::loops {

// Matrices on qubits from kMinLayerTarget on mix whole vectors; at most kMaxLayerMatrices
// of them make a layer (a group of 2^3 vectors stays in registers).
constexpr int kMinLayerTarget = 2;
constexpr int kMaxLayerMatrices = 3;
constexpr int kMaxLayerCount = kMaxLayerMatrices + 2;

// Applies matrices[k] (row-major) on targets[k] for k = 0, 1, ... < count, in a state of
// 2^n amplitudes (n >= 2): the targets distinct; those below kMinLayerTarget first, as 0,
// 1, or 0 then 1; then at most kMaxLayerMatrices others.
void mix_layer(const Coef (*matrices)[4], const int* targets, int count, double* amps, int n);

}  // namespace tarnix::loops
