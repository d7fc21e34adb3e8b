#include "tarnix/text_form.h"

#include <charconv>

#include "tarnix/interruption.h"

namespace tarnix {
namespace {

std::string qubit_list(const std::vector<int>& qubits) {
  std::string out;
  for (std::size_t i = 0; i < qubits.size(); ++i) {
    if (i) out += ", ";
    out += "q[" + std::to_string(qubits[i]) + "]";
  }
  return out;
}

// The shortest text that reads back as the same double (0.1, not 0.10000000000000001).
std::string angle_text(double angle) {
  char buffer[32];
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, angle);
  return std::string(buffer, end.ptr);
}

}  // namespace

std::string to_text(const Gate& gate) {
  std::string line(gate.name());
  if (gate.inverted) line += ".dagger";
  if (!gate.qubits.empty()) line += ' ' + qubit_list(gate.qubits);
  if (!gate.angles.empty()) {
    line += " (";
    for (std::size_t i = 0; i < gate.angles.size(); ++i) {
      if (i) line += ", ";
      line += angle_text(gate.angles[i]);
    }
    line += ")";
  }
  if (!gate.controls.empty()) {
    line += " controlled by ";
    line += qubit_list(gate.controls);
  }
  return line;
}

std::string to_text(const Measurement& m) {
  return "MEASURE q[" + std::to_string(m.qubit) + "] -> c[" + std::to_string(m.cbit) + "]";
}

std::string to_text(const Circuit& circuit) {
  std::string out = "QCircuit: " + std::to_string(circuit.gates.size()) + " gate(s)\n";
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (const Gate& g : circuit.gates) {
    meter.credit(1);
    out += "  " + to_text(g) + "\n";
  }
  return out;
}

std::string to_text(const Program& program) {
  std::string out = "QProg: " + std::to_string(program.num_qubits()) + " qubit(s), " +
                    std::to_string(program.num_cbits()) + " classical bit(s)\n";
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (const Operation& op : program.operations()) {
    meter.credit(1);
    out += "  " + std::visit([](const auto& x) { return to_text(x); }, op) + "\n";
  }
  return out;
}

}  // namespace tarnix
