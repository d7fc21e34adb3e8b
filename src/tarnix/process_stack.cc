#include "tarnix/process_stack.h"

#include <fstream>
#include <string>

namespace tarnix {

// The kernel names the mapping of the process's first stack "[stack]" in /proc/self/maps,
// whose lines begin with the mapping's range: "<start>-<end> ..." in hexadecimal.
bool on_the_process_stack(std::uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (!line.ends_with("[stack]")) continue;
    std::size_t end_of_start = 0;
    const std::uintptr_t start = std::stoull(line, &end_of_start, 16);
    const std::uintptr_t end = std::stoull(line.substr(end_of_start + 1), nullptr, 16);
    return start <= address && address < end;
  }
  return false;
}

}  // namespace tarnix
