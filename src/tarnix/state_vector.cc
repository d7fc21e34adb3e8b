#include "tarnix/state_vector.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tarnix/compiled_circuit.h"
#include "tarnix/register_size.h"
#include "tarnix/state_memory.h"

namespace tarnix {
namespace {

int checked(int num_qubits) {
  if (num_qubits < 0) {
    throw std::invalid_argument("the number of qubits must be non-negative, got " +
                                std::to_string(num_qubits));
  }
  check_register_fits(num_qubits);
  return num_qubits;
}

}  // namespace

StateVector::StateVector(int num_qubits) : num_qubits_(checked(num_qubits)) {
  allocate_zero_amplitudes(amps_, std::size_t{1} << num_qubits);
  amps_[0] = 1.0;
}

void StateVector::reset_to_zero_state() {
  std::fill(amps_.begin(), amps_.end(), cplx(0.0));
  amps_[0] = 1.0;
}

void StateVector::evolve(const Circuit& circuit) {
  const int highest = circuit.max_qubit();
  if (highest >= num_qubits_) {
    throw std::invalid_argument("the circuit acts on qubit " + std::to_string(highest) +
                                " of a " + std::to_string(num_qubits_) + "-qubit state");
  }
  CompiledCircuit(circuit.gates).apply(amps_.data(), num_qubits_);
}

std::vector<double> StateVector::probabilities() const {
  std::vector<double> probs(amps_.size());
  for (std::size_t i = 0; i < amps_.size(); ++i) probs[i] = std::min(1.0, std::norm(amps_[i]));
  return probs;
}

}  // namespace tarnix
