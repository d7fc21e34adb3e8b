// Memory for state vectors, handed out zeroed unless the caller will write all of it.
//
// A new block is fresh memory that the system hands out as zeros, so it is not written
// twice (once by the system, once with zeros of our own); it is backed by huge pages where
// the system offers them, which makes first touching it several times faster. Even so,
// first touching fresh memory costs more than writing the state twice: the memory of the
// last large state freed is kept as a spare, and the next state of the same size takes it
// (and zeroes it, unless its first pass writes every amplitude), so that a program run
// again and again (the loop of every variational algorithm) does not pay for fresh memory
// on every run. At most one spare is kept, of at most kMaxSpareBytes; a large state of
// another size frees it before allocating.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "tarnix/gate.h"

namespace tarnix {

constexpr std::size_t kMinSpareBytes = std::size_t{1} << 24;  // 2^20 amplitudes
constexpr std::size_t kMaxSpareBytes = std::size_t{1} << 30;  // 2^26 amplitudes

// What new state memory holds: zeros, or anything (for a state whose first pass writes
// every amplitude without reading any).
enum class Contents : bool { Zeroed, Unspecified };

// `bytes` of memory (std::bad_alloc when there is none), and its release.
void* allocate_state_memory(std::size_t bytes, Contents contents);
void release_state_memory(void* p, std::size_t bytes) noexcept;

// Allocates state memory, and leaves it as it is where a vector would write a
// value-initialised element: for a vector that only grows, every element it has not been
// given is zero, or, with Contents::Unspecified, left for the caller to write.
template <class T>
struct StateAllocator {
  using value_type = T;
  StateAllocator() = default;
  explicit StateAllocator(Contents c) : contents(c) {}
  template <class U>
  StateAllocator(const StateAllocator<U>& other) : contents(other.contents) {}

  T* allocate(std::size_t count) {
    if (count > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_state_memory(count * sizeof(T), contents));
  }
  void deallocate(T* p, std::size_t count) noexcept { release_state_memory(p, count * sizeof(T)); }

  template <class U>
  void construct(U*) {}  // the memory's contents are the value-initialised element
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  // Any allocator releases memory of any other.
  friend bool operator==(const StateAllocator&, const StateAllocator&) { return true; }

  Contents contents = Contents::Zeroed;
};

using Amplitudes = std::vector<cplx, StateAllocator<cplx>>;

// The bytes of the spare (0 when there is none): memory that a new large state either takes
// or gives back before allocating, so it counts as available.
std::size_t spare_state_bytes();

// `size` amplitudes of the given contents.
Amplitudes allocate_amplitudes(std::size_t size, Contents contents);

}  // namespace tarnix
