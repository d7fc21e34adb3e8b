#include "tarnix/memory_limits.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tarnix/validation.h"

namespace tarnix {
namespace {

// One amplitude is a complex double: 2^4 bytes.
constexpr int kLog2BytesPerAmplitude = 4;
// No state beyond 2^kMaxIndexBits amplitudes can be indexed, whatever the memory.
constexpr std::int64_t kMaxLog2Bytes = kMaxIndexBits + kLog2BytesPerAmplitude;

double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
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

std::string gibibytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", bytes / std::ldexp(1.0, 30));
  return text;
}

}  // namespace

bool fits_in_memory(std::int64_t log2_bytes) {
  if (log2_bytes > kMaxLog2Bytes) return false;
  const double available = physical_memory_bytes();
  return available <= 0.0 || std::ldexp(1.0, static_cast<int>(log2_bytes)) <= available;
}

bool register_fits(std::int64_t num_qubits) { return fits_in_memory(num_qubits + kLog2BytesPerAmplitude); }

void check_register_fits(std::int64_t num_qubits) {
  if (register_fits(num_qubits)) return;
  const std::int64_t log2_bytes = num_qubits + kLog2BytesPerAmplitude;
  std::string message = "a state of " + std::to_string(num_qubits) +
                        " qubits does not fit in memory: it needs " + power_of_two_bytes(log2_bytes);
  const double available = physical_memory_bytes();
  if (available > 0.0) message += ", this machine has " + gibibytes(available);
  throw NotEnoughMemory(message);
}

}  // namespace tarnix
