// Circuits built in C++ for the SDK's own classes, when the module globals and the
// arguments are the plain ones, so that a builder called once per layer and evaluation
// makes no Python call per gate.
#pragma once

#include <nanobind/nanobind.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "support/support.h"

namespace qaoa_solver {

namespace nb = nanobind;

// The qubits of an exact list of exact non-negative ints (what QProg.qubits() returns), or
// nullopt for any other sequence.
std::optional<std::vector<int>> plain_qubits(nb::handle qlist);

// The module globals `names` still hold the objects of the same names in pytarnix3.core.
bool builds_with_sdk(support::Call& call, std::initializer_list<const char*> names);

}  // namespace qaoa_solver
