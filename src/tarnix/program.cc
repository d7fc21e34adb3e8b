#include "tarnix/program.h"

#include <algorithm>

#include "tarnix/memory_limits.h"
#include "tarnix/validation.h"

namespace tarnix {

// A register that could never be simulated is refused as it grows, as QProg(n) refuses it.
void Program::grow_qubits(int max_qubit) {
  const std::int64_t needed = std::int64_t{max_qubit} + 1;
  if (needed <= num_qubits_) return;
  check_register_fits(needed);
  num_qubits_ = static_cast<int>(needed);
}

void Program::append(const Gate& gate) {
  grow_qubits(gate.max_qubit());
  ops_.push_back(gate);
}

void Program::append(const Circuit& circuit) {
  // Grow first, so that a refused register leaves the program unchanged. The operations
  // grow geometrically, so a program built from many appends costs linear time.
  grow_qubits(circuit.max_qubit());
  ops_.insert(ops_.end(), circuit.gates.begin(), circuit.gates.end());
}

Measurement Measurement::make(std::int64_t qubit, std::int64_t cbit) {
  return Measurement{checked_qubit("measure", qubit), checked_classical_bit("measure", cbit)};
}

void Program::append(const Measurement& m) {
  Measurement::make(m.qubit, m.cbit);  // validates the indices
  grow_qubits(m.qubit);
  num_cbits_ = std::max(num_cbits_, m.cbit + 1);
  ++measurement_count_;
  ops_.push_back(m);
}

void Program::append(const std::vector<Measurement>& measurements) {
  int highest = -1;
  for (const Measurement& m : measurements) highest = std::max(highest, m.qubit);
  grow_qubits(highest);
  for (const Measurement& m : measurements) append(m);
}

void Program::append(const Program& other) {
  const std::vector<Operation> copy = other.ops_;
  for (const Operation& op : copy) {
    std::visit([this](const auto& x) { append(x); }, op);
  }
  num_qubits_ = std::max(num_qubits_, other.num_qubits_);
  num_cbits_ = std::max(num_cbits_, other.num_cbits_);
}

}  // namespace tarnix
