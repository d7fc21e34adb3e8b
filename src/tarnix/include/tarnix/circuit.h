// A circuit: an ordered list of gates. Appending copies (value semantics), so a circuit
// appended twice contributes two copies and later changes to it do not reach the copies.
#pragma once

#include <string>
#include <vector>

#include "tarnix/gate.h"
#include "tarnix/prepared_state.h"
#include "tarnix/relocating_vector.h"

namespace tarnix {

// How memory messages name the gates of a circuit: "a circuit of 1000 gates".
struct CircuitGates {
  static std::string of(std::size_t count);
};
using GateList = RelocatingVector<Gate, CircuitGates>;

struct Circuit {
  GateList gates;
  // Runs of `gates` whose prepared state is known (see prepared_state.h), ascending. Only
  // appending carries them; a controlled or inverted circuit has none.
  std::vector<PreparedRun> prepared;

  void append(const Gate& gate) { gates.push_back(gate); }
  // `c << c` appends the circuit as it was.
  void append(const Circuit& other);
  // Every gate controlled by the extra qubits.
  Circuit controlled(const std::vector<int>& extra) const;
  // The inverse: gates in reverse order, each inverted.
  Circuit dagger() const;
  int max_qubit() const;

  // The same gates (the prepared runs only record what some of them prepare).
  friend bool operator==(const Circuit& a, const Circuit& b) { return a.gates == b.gates; }
};

}  // namespace tarnix
