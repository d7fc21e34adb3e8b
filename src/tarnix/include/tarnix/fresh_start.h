// The gates a program applies to a fresh |0...0> register before anything else happens to
// it, compiled once for that start: a leading prepared run (an amplitude encoding) is
// written directly (see prepared_state.h), and the gates are compiled knowing that they
// start from |0...0> (see fusion.h) when nothing was written.
#pragma once

#include <cstddef>
#include <memory>

#include "tarnix/compiled_circuit.h"
#include "tarnix/program.h"
#include "tarnix/state_vector.h"

namespace tarnix {

class FreshStart {
 public:
  // The gates among the program's operations before `end`; measurements among them are
  // left out, so they must not depend on those gates (a caller cuts at the first one that
  // could).
  FreshStart(const Program& program, std::size_t end);

  // `state` must be |0...0>.
  void run(StateVector& state) const;
  // The state the start leaves on a fresh register of n qubits (whose memory is not zeroed
  // first when the start writes every amplitude anyway).
  StateVector run(int num_qubits) const;

 private:
  std::shared_ptr<const PreparedState> written_;
  CompiledCircuit gates_;
};

}  // namespace tarnix
