// A program: gates and measurements in order, on a register that is at least as large
// as its declared size and grows to the highest qubit and classical bit it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tarnix/circuit.h"
#include "tarnix/validation.h"

namespace tarnix {

struct Measurement {
  int qubit;
  int cbit;

  // Validates the indices (std::invalid_argument, messages naming measure).
  static Measurement make(const Integer& qubit, const Integer& cbit);
};

using Operation = std::variant<Gate, Measurement>;

// Its alternatives' bytes may be moved, and so may the variant's (an index beside them).
template <>
inline constexpr bool relocatable_by_bytes<Operation> = true;

// How memory messages name the operations of a program: "a program of 1000 operations".
struct ProgramOperations {
  static std::string of(std::size_t count);
};
using OperationList = RelocatingVector<Operation, ProgramOperations>;

// Copies share their operations until one of them changes (copy on write), so that a run
// can take a snapshot of a program of millions of gates at no cost.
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

  const OperationList& operations() const { return *ops_; }
  // Runs of operations whose prepared state is known, carried from appended circuits.
  const std::vector<PreparedRun>& prepared() const { return prepared_; }
  int num_qubits() const { return num_qubits_; }
  int num_cbits() const { return num_cbits_; }
  bool has_measurements() const { return measurement_count_ > 0; }

 private:
  // Throws NotEnoughMemory when the register holding `max_qubit` could never be simulated.
  void check_can_hold(int max_qubit) const;
  // The register's size once it holds `max_qubit`, checked by check_can_hold.
  int register_holding(int max_qubit) const;
  // The operations, copied first when another program shares them.
  OperationList& own_ops();

  std::shared_ptr<OperationList> ops_ = std::make_shared<OperationList>();
  std::vector<PreparedRun> prepared_;
  int num_qubits_ = 0;
  int num_cbits_ = 0;
  int measurement_count_ = 0;
};

}  // namespace tarnix
