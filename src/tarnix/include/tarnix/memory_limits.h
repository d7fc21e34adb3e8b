// Memory for states and tables: refused before anything is allocated when it would not
// fit, and an allocation that fails anyway reported with what it was for and its size.
//
// A program's register is refused when its state could never fit this machine's physical
// memory. A state or table about to be allocated is refused as well when it exceeds the
// memory available now (the kernel's estimate of what can be taken without swapping or
// killing other processes); users who know better can turn that second check off.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

class NotEnoughMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refused only for the memory available now: set_available_memory_check(false) lets it go.
class BeyondAvailableMemory : public NotEnoughMemory {
 public:
  using NotEnoughMemory::NotEnoughMemory;
};

// True when 2^log2_bytes bytes are within the physical memory (or it cannot be read) and
// can be indexed.
bool fits_in_memory(std::int64_t log2_bytes);

// True when a register of num_qubits fits: what check_register_fits accepts.
bool register_fits(std::int64_t num_qubits);

// Throws NotEnoughMemory (naming the qubit count) when 2^num_qubits complex doubles
// exceed the physical memory or the largest state that can be indexed. Takes a wide
// integer so that a count one past the largest int (a register grown to qubit INT_MAX)
// is refused instead of overflowing.
void check_register_fits(std::int64_t num_qubits);

// Before a state of num_qubits is allocated: check_register_fits, then BeyondAvailableMemory
// when it exceeds the memory available now.
void check_state_allocatable(int num_qubits);

// Before a table of 2^log2_bytes bytes is allocated (`what` says what it holds, such as
// "the 2^40 outcomes of 40 measured classical bits"): NotEnoughMemory beyond the physical
// memory, BeyondAvailableMemory beyond the memory available now.
void check_table_allocatable(const std::string& what, std::int64_t log2_bytes);

// Before a block of `bytes` replaces one of `held_bytes` (`what` says what it will hold, such
// as "a circuit of 1000000 gates"): NotEnoughMemory beyond the physical memory,
// BeyondAvailableMemory beyond the memory available now and the replaced block's.
void check_block_allocatable(const std::string& what, double bytes, double held_bytes);

// Whether allocations beyond the memory available now are refused (the default).
void set_available_memory_check(bool enabled);
// For tests: the memory available now, in bytes, instead of the system's figure; a
// negative value returns to the system's figure.
void assume_available_memory(double bytes);

// "a state of n qubits", as messages name it.
std::string state_description(int num_qubits);

// Throws NotEnoughMemory for an allocation of `bytes` for `what` that failed.
[[noreturn]] void allocation_failed(const std::string& what, double bytes);

// `count` value-initialised elements, or NotEnoughMemory naming what(), a callable
// returning the description, when they cannot be allocated.
template <class T, class What>
std::vector<T> allocated(std::size_t count, What what) {
  try {
    return std::vector<T>(count);
  } catch (const std::bad_alloc&) {
    allocation_failed(what(), static_cast<double>(count) * sizeof(T));
  }
}

}  // namespace tarnix
