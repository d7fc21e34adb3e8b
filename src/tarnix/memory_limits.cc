#include "tarnix/memory_limits.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "tarnix/background_release.h"
#include "tarnix/state_memory.h"
#include "tarnix/validation.h"

namespace tarnix {
namespace {

// One amplitude is a complex double: 2^4 bytes.
constexpr int kLog2BytesPerAmplitude = 4;
// No state beyond 2^kMaxIndexBits amplitudes can be indexed, whatever the memory.
constexpr std::int64_t kMaxLog2Bytes = kMaxIndexBits + kLog2BytesPerAmplitude;

std::atomic<bool> available_memory_checked{true};
std::atomic<double> assumed_available{-1.0};

// 0 when the figure cannot be read.
double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

// The kernel's MemAvailable (free memory plus what it can reclaim without swapping);
// where that is not offered, the free pages; 0 when neither can be read.
double system_available_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  double kib = 0.0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024.0;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

// What the system offers, the spare state memory this process keeps (see state_memory.h),
// which a new state takes or frees, and the blocks being released (background_release.h).
double available_memory_bytes() {
  const double assumed = assumed_available.load();
  if (assumed >= 0.0) return assumed;
  const double system = system_available_bytes();
  if (system <= 0.0) return 0.0;
  return system + static_cast<double>(spare_state_bytes()) + static_cast<double>(bytes_being_released());
}

// 2^log2_bytes in the largest binary unit that keeps the number whole ("16 GiB"), or as
// a power of two when it exceeds 1023 EiB.
std::string power_of_two_bytes(std::int64_t log2_bytes) {
  static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  const std::int64_t unit = std::min<std::int64_t>(log2_bytes / 10, 6);
  const std::int64_t rest = log2_bytes - 10 * unit;
  if (rest >= 10) return "2^" + std::to_string(log2_bytes) + " bytes";
  return std::to_string(std::int64_t{1} << rest) + " " + units[unit];
}

// Bytes with one decimal in the largest binary unit below them ("23.5 GiB").
std::string bytes_text(double bytes) {
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  char text[48];
  if (bytes < 1024.0) {
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
    return text;
  }
  int unit = 0;
  for (double scaled = bytes / 1024.0; scaled >= 1024.0 && unit < 5; scaled /= 1024.0) ++unit;
  std::snprintf(text, sizeof text, "%.1f %s", bytes / std::ldexp(1.0, 10 * (unit + 1)), units[unit]);
  return text;
}


// NotEnoughMemory when 2^log2_bytes exceed the physical memory or what can be indexed.
void check_physical(const std::string& what, std::int64_t log2_bytes) {
  if (fits_in_memory(log2_bytes)) return;
  const double physical = physical_memory_bytes();
  std::string message = what + " does not fit in memory: it needs " + power_of_two_bytes(log2_bytes);
  if (physical > 0.0) message += ", this machine has " + bytes_text(physical);
  throw NotEnoughMemory(message);
}

// BeyondAvailableMemory when 2^log2_bytes exceed the memory available now.
void check_available(const std::string& what, std::int64_t log2_bytes) {
  if (!available_memory_checked.load()) return;
  const double available = available_memory_bytes();
  if (available <= 0.0 || std::ldexp(1.0, static_cast<int>(log2_bytes)) <= available) return;
  throw BeyondAvailableMemory(what + " does not fit in the memory available now: it needs " +
                              power_of_two_bytes(log2_bytes) + ", " + bytes_text(available) + " is available");
}

}  // namespace

std::string state_description(int num_qubits) { return "a state of " + std::to_string(num_qubits) + " qubits"; }

bool fits_in_memory(std::int64_t log2_bytes) {
  const double physical = physical_memory_bytes();
  return log2_bytes <= kMaxLog2Bytes && (physical <= 0.0 || std::ldexp(1.0, static_cast<int>(log2_bytes)) <= physical);
}

bool register_fits(std::int64_t num_qubits) { return fits_in_memory(num_qubits + kLog2BytesPerAmplitude); }

void check_register_fits(std::int64_t num_qubits) {
  check_physical("a state of " + std::to_string(num_qubits) + " qubits", num_qubits + kLog2BytesPerAmplitude);
}

void check_state_allocatable(int num_qubits) {
  check_register_fits(num_qubits);
  check_available(state_description(num_qubits), num_qubits + kLog2BytesPerAmplitude);
}

void check_table_allocatable(const std::string& what, std::int64_t log2_bytes) {
  check_physical(what, log2_bytes);
  check_available(what, log2_bytes);
}

void check_block_allocatable(const std::string& what, double bytes, double held_bytes) {
  const double physical = physical_memory_bytes();
  // Where the physical memory cannot be read, no block beyond what can be indexed.
  if (bytes > (physical > 0.0 ? physical : std::ldexp(1.0, 63))) {
    std::string message = what + " does not fit in memory: it needs " + bytes_text(bytes);
    if (physical > 0.0) message += ", this machine has " + bytes_text(physical);
    throw NotEnoughMemory(message);
  }
  if (!available_memory_checked.load()) return;
  const double available = available_memory_bytes();
  if (available <= 0.0 || bytes <= held_bytes + available) return;
  throw BeyondAvailableMemory(what + " does not fit in the memory available now: it needs " + bytes_text(bytes) +
                              ", " + bytes_text(held_bytes + available) + " is available");
}

void set_available_memory_check(bool enabled) { available_memory_checked = enabled; }

void assume_available_memory(double bytes) { assumed_available = bytes; }

void allocation_failed(const std::string& what, double bytes) {
  throw NotEnoughMemory(what + " could not be allocated: it needs " + bytes_text(bytes));
}

}  // namespace tarnix
