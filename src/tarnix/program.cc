#include "tarnix/program.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tarnix {

void Program::grow_qubits(int max_qubit) { num_qubits_ = std::max(num_qubits_, max_qubit + 1); }

void Program::append(const Gate& gate) {
  grow_qubits(gate.max_qubit());
  ops_.push_back(gate);
}

void Program::append(const Circuit& circuit) {
  std::vector<Gate> copy = circuit.gates;
  ops_.reserve(ops_.size() + copy.size());
  for (Gate& g : copy) {
    grow_qubits(g.max_qubit());
    ops_.emplace_back(std::move(g));
  }
}

void Program::append(const Measurement& m) {
  if (m.qubit < 0 || m.cbit < 0) {
    throw std::invalid_argument("measure: qubit and classical bit indices must be non-negative, got " +
                                std::to_string(m.qubit) + " and " + std::to_string(m.cbit));
  }
  grow_qubits(m.qubit);
  num_cbits_ = std::max(num_cbits_, m.cbit + 1);
  ++measurement_count_;
  ops_.push_back(m);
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
