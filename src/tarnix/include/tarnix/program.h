// A program: gates and measurements in order, on a register that is at least as large
// as its declared size and grows to the highest qubit and classical bit it is given.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "tarnix/circuit.h"

namespace tarnix {

struct Measurement {
  int qubit;
  int cbit;

  // Validates the indices (std::invalid_argument, messages naming measure).
  static Measurement make(std::int64_t qubit, std::int64_t cbit);
};

using Operation = std::variant<Gate, Measurement>;

class Program {
 public:
  Program() = default;
  explicit Program(int num_qubits) : num_qubits_(num_qubits), num_cbits_(num_qubits) {}

  void append(const Gate& gate);
  void append(const Circuit& circuit);
  void append(const Measurement& measurement);
  // All or none: a register refused for one of them leaves the program unchanged.
  void append(const std::vector<Measurement>& measurements);
  void append(const Program& other);

  const std::vector<Operation>& operations() const { return ops_; }
  int num_qubits() const { return num_qubits_; }
  int num_cbits() const { return num_cbits_; }
  bool has_measurements() const { return measurement_count_ > 0; }

 private:
  void grow_qubits(int max_qubit);

  std::vector<Operation> ops_;
  int num_qubits_ = 0;
  int num_cbits_ = 0;
  int measurement_count_ = 0;
};

}  // namespace tarnix
