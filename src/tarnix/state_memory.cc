#include "tarnix/state_memory.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "tarnix/thread_pool.h"

namespace tarnix {
namespace {

// Advises the whole huge pages inside a block before anything touches it. The advice may
// be refused (no transparent huge pages): the memory is then used as it is.
void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// Zeroes a block, in slices shared by the engine's threads.
void zero(void* block, std::size_t bytes) {
  constexpr std::size_t kSliceBytes = std::size_t{1} << 22;
  char* const start = static_cast<char*>(block);
  auto body = [&](std::uint64_t slice, int) {
    const std::size_t offset = slice * kSliceBytes;
    std::memset(start + offset, 0, std::min(kSliceBytes, bytes - offset));
  };
  run_chunks((bytes + kSliceBytes - 1) / kSliceBytes, body);
}

bool spare_sized(std::size_t bytes) { return bytes >= kMinSpareBytes && bytes <= kMaxSpareBytes; }

class Spare {
 public:
  struct Block {
    void* block;
    std::size_t bytes;
  };
  // The spare block (null if none), which is no longer kept.
  Block take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return {std::exchange(block_, nullptr), bytes_};
  }
  std::size_t bytes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return block_ != nullptr ? bytes_ : 0;
  }
  // Keeps `block` as the spare; returns the block it replaces (or null), to be freed.
  void* keep(void* block, std::size_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    bytes_ = bytes;
    return std::exchange(block_, block);
  }

  // Held across a fork, so that the child's copy of the lock is not left taken by a thread
  // that the child does not have.
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
  void* block_ = nullptr;
  std::size_t bytes_ = 0;
};

// Never destroyed: blocks may be released while the process exits. A forked child lets go of
// its copy of the parent's spare: the copy shares the parent's pages until written, and
// writing it would copy every page first, which costs more than touching fresh memory.
Spare& spare() {
  static Spare* const instance = [] {
    auto* made = new Spare;
    pthread_atfork([] { spare().lock(); }, [] { spare().unlock(); }, [] {
      spare().unlock();
      std::free(spare().take().block);
    });
    return made;
  }();
  return *instance;
}

}  // namespace

void* allocate_state_memory(std::size_t bytes, Contents contents) {
  if (bytes >= kMinSpareBytes) {
    // A large state takes the spare when it has its size, and else gives it back first, so
    // that the memory it asks for may include the spare's.
    const Spare::Block kept = spare().take();
    if (kept.block != nullptr && kept.bytes == bytes) {
      if (contents == Contents::Zeroed) zero(kept.block, bytes);
      return kept.block;
    }
    std::free(kept.block);
  }
  void* block = std::calloc(bytes, 1);
  if (block == nullptr) throw std::bad_alloc();
  advise_huge_pages(block, bytes);
  return block;
}

void release_state_memory(void* block, std::size_t bytes) noexcept {
  if (block != nullptr && spare_sized(bytes)) block = spare().keep(block, bytes);
  std::free(block);
}

std::size_t spare_state_bytes() { return spare().bytes(); }

Amplitudes allocate_amplitudes(std::size_t size, Contents contents) {
  Amplitudes amps{StateAllocator<cplx>(contents)};
  amps.reserve(size);
  amps.resize(size);
  return amps;
}

}  // namespace tarnix
