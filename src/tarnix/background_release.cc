#include "tarnix/background_release.h"

#include <pthread.h>

#include <atomic>
#include <thread>

namespace tarnix {
namespace {

std::atomic<std::size_t> being_released{0};

// A child process does not have the threads releasing its parent's blocks: it holds its copy
// of them, and counts none as being released.
void forget_releases_in_child() {
  static const bool registered = [] {
    pthread_atfork(nullptr, nullptr, [] { being_released = 0; });
    return true;
  }();
  (void)registered;
}

}  // namespace

void release_in_background(BlockRelease release, void* block, std::size_t count, std::size_t bytes) noexcept {
  forget_releases_in_child();
  being_released += bytes;
  auto release_and_count = [release, block, count, bytes] {
    release(block, count);
    being_released -= bytes;
  };
  try {
    // Detached: nothing waits for it, and it touches nothing but the block, so it may still
    // run while the process exits.
    std::thread(release_and_count).detach();
  } catch (...) {
    release_and_count();
  }
}

std::size_t bytes_being_released() { return being_released.load(); }

}  // namespace tarnix
