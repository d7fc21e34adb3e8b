// The finiteness rule of the module's shortcuts, read off SDK circuits and programs: a run
// computed another way than the SDK would run it is taken only when every gate angle is
// finite. A NaN or infinite angle leaves the call to the ordinary road, which then meets
// the non-finite amplitudes exactly as users see it meet them.
#pragma once

#include <span>
#include <variant>
#include <vector>

#include "support/support.h"
#include "tarnix/circuit.h"
#include "tarnix/program.h"

namespace qae {

inline bool angles_finite(const tarnix::Gate& gate) {
  return support::all_finite(std::span<const double>(gate.angles.data(), gate.angles.size()));
}

inline bool angles_finite(const std::vector<tarnix::Gate>& gates) {
  for (const tarnix::Gate& gate : gates) {
    if (!angles_finite(gate)) return false;
  }
  return true;
}

inline bool angles_finite(const tarnix::Program& program) {
  for (const tarnix::Operation& op : program.operations()) {
    const tarnix::Gate* gate = std::get_if<tarnix::Gate>(&op);
    if (gate && !angles_finite(*gate)) return false;
  }
  return true;
}

}  // namespace qae
