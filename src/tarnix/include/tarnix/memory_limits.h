// Refuses states and tables that would not fit in memory, before anything is allocated.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace tarnix {

class NotEnoughMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when 2^log2_bytes bytes fit in this machine's physical memory (true as well when
// its size cannot be read) and are at most what the largest state (kMaxIndexBits qubits)
// needs.
bool fits_in_memory(std::int64_t log2_bytes);

// True when a register of num_qubits fits: what check_register_fits accepts.
bool register_fits(std::int64_t num_qubits);

// Throws NotEnoughMemory (naming the qubit count) when 2^num_qubits complex doubles
// exceed the physical memory. Takes a wide integer so that a count one past the largest
// int (a register grown to qubit INT_MAX) is refused instead of overflowing.
void check_register_fits(std::int64_t num_qubits);

}  // namespace tarnix
