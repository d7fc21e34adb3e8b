#include "tarnix/circuit.h"

#include <algorithm>

#include "tarnix/interruption.h"

namespace tarnix {

void Circuit::append(const Circuit& other) {
  // Copy first: `c << c` appends the circuit as it was.
  std::vector<Gate> copy = other.gates;
  const std::vector<PreparedRun> runs = other.prepared;
  append_shifted(prepared, runs, gates.size());
  gates.insert(gates.end(), std::make_move_iterator(copy.begin()),
               std::make_move_iterator(copy.end()));
}

Circuit Circuit::controlled(const std::vector<int>& extra) const {
  Circuit result;
  result.gates.reserve(gates.size());
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (const Gate& g : gates) {
    meter.credit(1);
    result.gates.push_back(g.controlled(extra));
  }
  return result;
}

Circuit Circuit::dagger() const {
  Circuit result;
  result.gates.reserve(gates.size());
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (auto it = gates.rbegin(); it != gates.rend(); ++it) {
    meter.credit(1);
    result.gates.push_back(it->dagger());
  }
  return result;
}

int Circuit::max_qubit() const {
  int m = -1;
  for (const Gate& g : gates) m = std::max(m, g.max_qubit());
  return m;
}

}  // namespace tarnix
