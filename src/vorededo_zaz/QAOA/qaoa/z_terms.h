// The diagonal part of an SDK operator, read in C++: what the energy cache uses of each
// term, without a Python call per term or factor.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace nb = nanobind;

struct ZTerm {
  std::uint64_t z_qubits;  // the qubits of the term's Z factors, qubit k as bit k
  double coef;             // the real part of the coefficient
};

// The terms of `op` in the order its `terms()` yields them, when `op` is exactly the SDK's
// PauliOperator (a Python subclass may redefine its terms); nullopt otherwise. X and Y
// factors are left out, as the term interface's callers skip every factor that is not Z.
std::optional<std::vector<ZTerm>> sdk_z_terms(nb::handle op);

// Every term's coefficient is finite: the shortcuts' condition for computing with them.
bool coefficients_finite(const std::vector<ZTerm>& terms);

// Every qubit that a Z factor of the terms touches.
std::uint64_t touched_qubits(const std::vector<ZTerm>& terms);

