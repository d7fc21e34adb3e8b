// vorededo_zaz.QAOA.ostrapel: Hamming-weight-conserving (XY) mixers and per-domain
// initial states for QAOA. The bodies of the module's functions and their docstrings.
//
// Every function builds its circuit through the module's globals (QCircuit, RX, iswap, the
// mixers, welbrin, ...), looked up at each call as a Python function looks them up, so a
// caller may replace any of them.
#pragma once

#include <nanobind/nanobind.h>

#include "../python_values.h"
#include "support/support.h"

namespace ostrapel {

namespace nb = nanobind;

using python_values::as_size;
using python_values::item;

// XY mixers.
extern const char* const iswap_doc;
extern const char* const parity_partition_xy_mixer_doc;
extern const char* const complete_xy_mixer_doc;
nb::object iswap(support::Call& call);
nb::object parity_partition_xy_mixer(support::Call& call);
nb::object complete_xy_mixer(support::Call& call);

// Mixer and initial-state factories, and the pass-throughs to welbrin.
extern const char* const xy_mixer_doc;
extern const char* const init_d_state_doc;
extern const char* const prepare_dicke_state_doc;
extern const char* const linear_w_state_doc;
nb::object xy_mixer(support::Call& call);
nb::object init_d_state(support::Call& call);
nb::object prepare_dicke_state(support::Call& call);
nb::object linear_w_state(support::Call& call);

}  // namespace ostrapel
