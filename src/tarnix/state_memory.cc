#include "tarnix/state_memory.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace tarnix {

void allocate_zero_amplitudes(std::vector<cplx>& amps, std::size_t size) {
  amps = std::vector<cplx>();
  amps.reserve(size);
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  // Advise the whole huge pages inside the block before anything touches it. The advice
  // may be refused (no transparent huge pages): the memory is then used as it is.
  const auto begin = reinterpret_cast<std::uintptr_t>(amps.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size * sizeof(cplx)) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
  amps.resize(size);
}

}  // namespace tarnix
