// Whether every gate angle of a circuit or program is finite. Shortcuts that compute a run
// another way than the engine would run it take only such circuits: a NaN or infinite angle
// leaves the call to the ordinary road, which meets the non-finite amplitudes exactly as
// users see it meet them.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <variant>

#include "tarnix/circuit.h"
#include "tarnix/program.h"

namespace tarnix {

inline bool angles_finite(const Gate& gate) {
  return std::all_of(gate.angles.begin(), gate.angles.end(), [](double a) { return std::isfinite(a); });
}

inline bool angles_finite(std::span<const Gate> gates) {
  return std::all_of(gates.begin(), gates.end(), [](const Gate& g) { return angles_finite(g); });
}

inline bool angles_finite(const Program& program) {
  return std::all_of(program.operations().begin(), program.operations().end(), [](const Operation& op) {
    const Gate* gate = std::get_if<Gate>(&op);
    return gate == nullptr || angles_finite(*gate);
  });
}

}  // namespace tarnix
