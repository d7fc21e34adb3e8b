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

std::vector<Operation>& Program::own_ops() {
  if (ops_.use_count() > 1) ops_ = std::make_shared<std::vector<Operation>>(*ops_);
  return *ops_;
}

void Program::append(const Gate& gate) {
  grow_qubits(gate.max_qubit());
  own_ops().push_back(gate);
}

void Program::append(const Circuit& circuit) {
  // Grow first, so that a refused register leaves the program unchanged. The operations
  // grow geometrically, so a program built from many appends costs linear time.
  grow_qubits(circuit.max_qubit());
  std::vector<Operation>& ops = own_ops();
  append_shifted(prepared_, circuit.prepared, ops.size());
  ops.insert(ops.end(), circuit.gates.begin(), circuit.gates.end());
}

Measurement Measurement::make(const Integer& qubit, const Integer& cbit) {
  return Measurement{checked_qubit("measure", qubit), checked_classical_bit("measure", cbit)};
}

void Program::append(const Measurement& m) {
  Measurement::make(m.qubit, m.cbit);  // validates the indices
  grow_qubits(m.qubit);
  num_cbits_ = std::max(num_cbits_, m.cbit + 1);
  ++measurement_count_;
  own_ops().push_back(m);
}

void Program::append(const std::vector<Measurement>& measurements) {
  int highest = -1;
  for (const Measurement& m : measurements) highest = std::max(highest, m.qubit);
  grow_qubits(highest);
  for (const Measurement& m : measurements) append(m);
}

void Program::append(const Program& other) {
  const std::shared_ptr<const std::vector<Operation>> appended = other.ops_;  // `p << p` appends p as it was
  const std::vector<PreparedRun> runs = other.prepared_;
  const std::size_t offset = ops_->size();
  for (const Operation& op : *appended) {
    std::visit([this](const auto& x) { append(x); }, op);
  }
  append_shifted(prepared_, runs, offset);
  num_qubits_ = std::max(num_qubits_, other.num_qubits_);
  num_cbits_ = std::max(num_cbits_, other.num_cbits_);
}

}  // namespace tarnix
