// vorededo_zaz.QAOA.welbrin: Dicke and W state circuits. The definitions of the module's
// functions, one group per file; module.cc binds them in the module's order.
//
// Every function builds its circuit through the module's globals (QCircuit, RY, CNOT, its
// sibling builders, ...), looked up at each call as a Python function looks them up, so a
// caller may replace any of them. Qubits and angles are handed to the SDK as the caller's
// Python objects. Counts and positions that the caller gives as ints are computed with
// Python's ints, of any size; only the lengths of sequences, and positions below them, are
// C++ integers.
#pragma once

#include "support/support.h"

// primitives.cc: the controlled-rotation primitives.
extern const support::FunctionDef control_ry_def;
extern const support::FunctionDef rotation_swap_def;
extern const support::FunctionDef padded_to_one_hot_def;
extern const support::FunctionDef ladder_plus_def;

// weight_distribution.cc: the weight-distribution block.
extern const support::FunctionDef generate_ry_angles_def;
extern const support::FunctionDef distribute_weight_def;
extern const support::FunctionDef weight_reduction_def;
extern const support::FunctionDef weight_distribution_block_def;

// distribution_tree.cc: the distribution tree and the smoothing blocks.
extern const support::FunctionDef cal_left_def;
extern const support::FunctionDef grow_wbd_tree_def;
extern const support::FunctionDef movement_block_def;
extern const support::FunctionDef smooth_block_def;

// entry_points.cc: the public circuit builders.
extern const support::FunctionDef prepare_dicke_state_def;
extern const support::FunctionDef linear_w_state_def;
