// vorededo_zaz.QAOA.ostrapel: Hamming-weight-conserving (XY) mixers and per-domain
// initial states for QAOA. The definitions of the module's functions, one group per file;
// module.cc binds them in the module's order.
//
// Every function builds its circuit through the module's globals (QCircuit, RX, iswap, the
// mixers, welbrin, ...), looked up at each call as a Python function looks them up, so a
// caller may replace any of them.
#pragma once

#include "support/support.h"

// xy_mixers.cc: the XY block and the two mixers.
extern const support::FunctionDef iswap_def;
extern const support::FunctionDef parity_partition_xy_mixer_def;
extern const support::FunctionDef complete_xy_mixer_def;

// factories.cc: the mixer and initial-state factories, and the pass-throughs to welbrin.
extern const support::FunctionDef xy_mixer_def;
extern const support::FunctionDef init_d_state_def;
extern const support::FunctionDef prepare_dicke_state_def;
extern const support::FunctionDef linear_w_state_def;
