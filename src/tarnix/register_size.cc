#include "tarnix/register_size.h"

#include <unistd.h>

#include <complex>
#include <string>

namespace tarnix {
namespace {

double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

}  // namespace

void check_register_fits(int num_qubits) {
  const double needed = 16.0 * static_cast<double>(std::ldexp(1.0, num_qubits));
  const double available = physical_memory_bytes();
  if (num_qubits > 62 || (available > 0.0 && needed > available)) {
    throw RegisterTooLarge("a state of " + std::to_string(num_qubits) + " qubits needs " +
                           std::to_string(needed / (1ull << 30)) +
                           " GiB, more than this machine's memory of " +
                           std::to_string(available / (1ull << 30)) + " GiB");
  }
}

}  // namespace tarnix
