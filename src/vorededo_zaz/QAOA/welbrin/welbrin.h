// vorededo_zaz.QAOA.welbrin: Dicke and W state circuits. The bodies of the module's
// functions, one group per file.
//
// Every function builds its circuit through the module's globals (QCircuit, RY, CNOT, its
// sibling builders, ...), looked up at each call as a Python function looks them up, so a
// caller may replace any of them. Qubits and angles are handed to the SDK as the caller's
// Python objects; only counts and positions are read as C++ integers.
#pragma once

#include <nanobind/nanobind.h>

#include "../python_values.h"
#include "support/support.h"

namespace welbrin {

namespace nb = nanobind;

using python_values::as_size;
using python_values::item;
using python_values::slice;
using python_values::truthy;

// Controlled-rotation primitives.
nb::object control_ry(support::Call& call);
nb::object rotation_swap(support::Call& call);
nb::object padded_to_one_hot(support::Call& call);
nb::object ladder_plus(support::Call& call);

// Weight distribution block.
nb::object generate_ry_angles(support::Call& call);
nb::object distribute_weight(support::Call& call);
nb::object weight_reduction(support::Call& call);
nb::object weight_distribution_block(support::Call& call);

// Distribution tree and smoothing.
nb::object cal_left(support::Call& call);
nb::object grow_wbd_tree(support::Call& call);
nb::object movement_block(support::Call& call);
nb::object smooth_block(support::Call& call);

// Entry points.
extern const char* const prepare_dicke_state_doc;
extern const char* const linear_w_state_doc;
nb::object prepare_dicke_state(support::Call& call);
nb::object linear_w_state(support::Call& call);

}  // namespace welbrin
