#include "tarnix/program.h"

#include <algorithm>
#include <span>
#include <string>

#include "tarnix/memory_limits.h"
#include "tarnix/validation.h"

namespace tarnix {

// A register that could never be simulated is refused as the program grows to it, as
// QProg(n) refuses it.
void Program::check_can_hold(int max_qubit) const {
  const std::int64_t needed = std::int64_t{max_qubit} + 1;
  if (needed > num_qubits_) check_register_fits(needed);
}

int Program::register_holding(int max_qubit) const {
  check_can_hold(max_qubit);
  return std::max(num_qubits_, max_qubit + 1);  // fits an int: a register holding qubit INT_MAX is refused above
}

std::string ProgramOperations::of(std::size_t count) {
  return "a program of " + std::to_string(count) + " operations";
}

OperationList& Program::own_ops() {
  if (ops_.use_count() > 1) ops_ = std::make_shared<OperationList>(*ops_);
  return *ops_;
}

// Each append makes its checks and takes its memory before it changes the program, so that
// a refused register or a program refused for memory is left as it was. Operations are
// constructed in place from the gate or measurement, never moved from a temporary: a variant
// moved from one that holds a measurement has GCC analyse the gate's move on storage it sees
// unwritten (-Wmaybe-uninitialized).

void Program::append(const Gate& gate) {
  const int qubits = register_holding(gate.max_qubit());
  own_ops().emplace_back(gate);
  num_qubits_ = qubits;
}

void Program::append(const Circuit& circuit) {
  const int qubits = register_holding(circuit.max_qubit());
  OperationList& ops = own_ops();
  const std::size_t offset = ops.size();
  ops.append(std::span<const Gate>(circuit.gates.begin(), circuit.gates.end()));
  num_qubits_ = qubits;
  append_shifted(prepared_, circuit.prepared, offset);
}

Measurement Measurement::make(const Integer& qubit, const Integer& cbit) {
  return Measurement{checked_qubit("measure", qubit), checked_classical_bit("measure", cbit)};
}

void Program::append(const Measurement& m) {
  Measurement::make(m.qubit, m.cbit);  // validates the indices
  const int qubits = register_holding(m.qubit);
  own_ops().emplace_back(m);
  num_qubits_ = qubits;
  num_cbits_ = std::max(num_cbits_, m.cbit + 1);
  ++measurement_count_;
}

void Program::append(const std::vector<Measurement>& measurements) {
  int highest = -1;
  for (const Measurement& m : measurements) highest = std::max(highest, m.qubit);
  check_can_hold(highest);  // refused before any is appended
  own_ops().make_room(measurements.size());
  for (const Measurement& m : measurements) append(m);
}

void Program::append(const Program& other) {
  const std::shared_ptr<const OperationList> appended = other.ops_;  // `p << p` appends p as it was
  const std::vector<PreparedRun> runs = other.prepared_;
  const std::size_t offset = ops_->size();
  own_ops().make_room(appended->size());
  for (const Operation& op : *appended) {
    std::visit([this](const auto& x) { append(x); }, op);
  }
  append_shifted(prepared_, runs, offset);
  num_qubits_ = std::max(num_qubits_, other.num_qubits_);
  num_cbits_ = std::max(num_cbits_, other.num_cbits_);
}

}  // namespace tarnix
