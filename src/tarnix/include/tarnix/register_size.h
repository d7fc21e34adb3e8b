// Refuses registers whose state vector would not fit in this machine's memory, before
// anything is allocated.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace tarnix {

class RegisterTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws RegisterTooLarge (naming the qubit count) when 2^num_qubits complex doubles
// exceed the physical memory.
void check_register_fits(int num_qubits);

}  // namespace tarnix
