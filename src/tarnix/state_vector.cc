#include "tarnix/state_vector.h"

#include <algorithm>

#include "tarnix/compiled_circuit.h"
#include "tarnix/memory_limits.h"
#include "tarnix/state_memory.h"
#include "tarnix/validation.h"

namespace tarnix {
namespace {

int checked(int num_qubits) {
  checked_qubit_count("StateVector", num_qubits);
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
  check_circuit_fits_state("evolve", circuit.max_qubit(), num_qubits_);
  CompiledCircuit(circuit.gates).apply(amps_.data(), num_qubits_);
}

}  // namespace tarnix
