// Memory for state vectors, handed out zeroed.
//
// A new block is fresh memory that the system hands out as zeros, so it is not written
// twice (once by the system, once with zeros of our own); it is backed by huge pages where
// the system offers them, which makes first touching it several times faster. Even so,
// first touching fresh memory costs more than writing the state twice: the memory of the
// last large state freed is kept as a spare, and the next state of the same size takes it
// and zeroes it, so that a program run again and again (the loop of every variational
// algorithm) does not pay for fresh memory on every run. At most one spare is kept, of at
// most kMaxSpareBytes.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "tarnix/gate.h"

namespace tarnix {

constexpr std::size_t kMinSpareBytes = std::size_t{1} << 24;  // 2^20 amplitudes
constexpr std::size_t kMaxSpareBytes = std::size_t{1} << 30;  // 2^26 amplitudes

// `bytes` of zeroed memory (std::bad_alloc when there is none), and its release.
void* allocate_zeroed(std::size_t bytes);
void release_zeroed(void* p, std::size_t bytes) noexcept;

// Allocates zeroed memory, and leaves it as it is where a vector would write a
// value-initialised element: for a vector that only grows, every element it has not been
// given is zero.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}

  T* allocate(std::size_t count) {
    if (count > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_zeroed(count * sizeof(T)));
  }
  void deallocate(T* p, std::size_t count) noexcept { release_zeroed(p, count * sizeof(T)); }

  template <class U>
  void construct(U*) {}  // the zeros are the value-initialised element
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

using Amplitudes = std::vector<cplx, ZeroedAllocator<cplx>>;

// Replaces `amps` with `size` zero amplitudes.
void allocate_zero_amplitudes(Amplitudes& amps, std::size_t size);

}  // namespace tarnix
