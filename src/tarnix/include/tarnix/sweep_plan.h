// Groups a circuit's passes into few sweeps (see sweep.h). Passes are taken in order into
// the current sweep while the qubits they need local fit in a block; a pass that does not
// fit is postponed to the next sweep, and later passes may still join the current one when
// they commute with every postponed pass (no shared qubit, or both diagonal). So a layer
// of one-qubit gates on every qubit of a 24-qubit state costs two sweeps, not 24 passes.
#pragma once

#include <vector>

#include "tarnix/fusion.h"
#include "tarnix/sweep.h"

namespace tarnix {

std::vector<Sweep> plan_sweeps(std::vector<Pass> passes, int n);

}  // namespace tarnix
