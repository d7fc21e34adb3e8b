#include "tarnix/circuit.h"

#include <algorithm>
#include <span>
#include <string>

#include "tarnix/interruption.h"

namespace tarnix {

std::string CircuitGates::of(std::size_t count) { return "a circuit of " + std::to_string(count) + " gates"; }

void Circuit::append(const Circuit& other) {
  // The gates first: a circuit refused for memory is left as it was.
  const std::size_t offset = gates.size();
  const std::vector<PreparedRun> runs = other.prepared;
  gates.append(std::span<const Gate>(other.gates.begin(), other.gates.end()));
  append_shifted(prepared, runs, offset);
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
