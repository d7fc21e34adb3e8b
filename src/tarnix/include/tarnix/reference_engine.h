// The plain engine: every gate applied on its own by one generic kernel per shape, with
// no fusion. Tests switch to it to check the fast engine against it.
#pragma once

#include <vector>

#include "tarnix/gate_op.h"
#include "tarnix/interruption.h"

namespace tarnix {

// Process-wide: while set, every compiled circuit runs on the plain engine.
void set_reference_engine(bool enabled);
bool reference_engine_enabled();

// Stops between gates when the user interrupts, leaving the state partly computed.
void apply_one_by_one(const std::vector<GateOp>& ops, cplx* amps, int n, InterruptionMeter& meter);

}  // namespace tarnix
