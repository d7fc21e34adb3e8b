#include "tarnix/state_vector.h"

#include <algorithm>
#include <new>

#include "tarnix/compiled_circuit.h"
#include "tarnix/memory_limits.h"
#include "tarnix/state_memory.h"
#include "tarnix/validation.h"

namespace tarnix {
namespace {

int checked(int num_qubits) {
  checked_qubit_count("StateVector", num_qubits);
  check_state_allocatable(num_qubits);
  return num_qubits;
}

Amplitudes new_amplitudes(int num_qubits, Contents contents) {
  const std::size_t size = std::size_t{1} << num_qubits;
  try {
    return allocate_amplitudes(size, contents);
  } catch (const std::bad_alloc&) {
    allocation_failed(state_description(num_qubits), static_cast<double>(size * sizeof(cplx)));
  }
}

Amplitudes copied_amplitudes(const Amplitudes& amps, int num_qubits) {
  try {
    return amps;
  } catch (const std::bad_alloc&) {
    allocation_failed(state_description(num_qubits), static_cast<double>(amps.size() * sizeof(cplx)));
  }
}

}  // namespace

StateVector::StateVector(int num_qubits)
    : num_qubits_(checked(num_qubits)), amps_(new_amplitudes(num_qubits, Contents::Zeroed)) {
  amps_[0] = 1.0;
}

StateVector::StateVector(int num_qubits, Unwritten)
    : num_qubits_(checked(num_qubits)), amps_(new_amplitudes(num_qubits, Contents::Unspecified)),
      fresh_(false) {}

StateVector::StateVector(const StateVector& other)
    : num_qubits_(checked(other.num_qubits_)),
      amps_(copied_amplitudes(other.amps_, other.num_qubits_)),
      fresh_(other.fresh_) {}

void StateVector::reset_to_zero_state() {
  std::fill(amps_.begin(), amps_.end(), cplx(0.0));
  amps_[0] = 1.0;
  fresh_ = true;
}

void StateVector::evolve(const Circuit& circuit) {
  check_circuit_fits_state("evolve", circuit.max_qubit(), num_qubits_);
  const PreparedRun* written = nullptr;
  if (fresh_) {
    written = leading_run(circuit.prepared, [&](std::size_t i) { return circuit.gates[i].is_identity(); });
  }
  CompiledCircuit rest;
  if (written) {
    write_prepared_state(amps_.data(), num_qubits_, *written->state);
    for (std::size_t i = written->end; i < circuit.gates.size(); ++i) rest.add(circuit.gates[i]);
  } else {
    rest = CompiledCircuit(circuit.gates);
  }
  rest.apply(amps_.data(), num_qubits_);
  fresh_ = false;
}

}  // namespace tarnix
