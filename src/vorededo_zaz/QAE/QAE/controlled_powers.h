// The Hadamard layer and the controlled powers of the Grover operator in canonical
// estimation, built into the program as the Python road builds them, or kept unbuilt while
// every operator circuit is the same SDK circuit, so that the run can be computed from one
// operator (see phase_estimation_state.h).
#pragma once

#include <optional>
#include <vector>

#include "support/support.h"
#include "tarnix/circuit.h"

namespace qae {

namespace nb = nanobind;

class ControlledPowers {
 public:
  // `unbuilt`: start by keeping the layer and the powers out of the program.
  ControlledPowers(support::Call& call, nb::handle prog, nb::handle evaluation, bool unbuilt);

  // The next operator circuit, controlled by evaluation qubit k.
  void add(nb::handle circuit, Py_ssize_t k);
  // Builds what was kept, in order, and appends from then on.
  void build();

  bool unbuilt() const { return unbuilt_; }
  // The one operator every kept circuit equals (valid while unbuilt and after an add).
  const tarnix::Circuit& operator_circuit() const { return *first_; }

 private:
  void append_controlled(nb::handle circuit, Py_ssize_t k);

  support::Call& call_;
  nb::handle prog_, evaluation_;
  bool unbuilt_;
  std::optional<tarnix::Circuit> first_;
  std::vector<std::pair<nb::object, Py_ssize_t>> kept_;
};

}  // namespace qae
