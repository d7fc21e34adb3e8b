// Large blocks of gates and operations are released on a thread of their own. Dropping a
// circuit of gigabytes (as a call stopped with Ctrl-C drops the circuit it was building)
// takes seconds of destructor calls and unmapping, which the caller need not wait for. The
// memory counts as available meanwhile (memory_limits.h): it is about to be.
#pragma once

#include <cstddef>

namespace tarnix {

// Blocks that hold at least this many bytes are released in the background: below it,
// releasing takes milliseconds at most.
inline constexpr std::size_t kBackgroundReleaseBytes = std::size_t{1} << 26;

using BlockRelease = void (*)(void* block, std::size_t count) noexcept;

// Calls release(block, count) on a thread of its own, or on this one when no thread can be
// started. `bytes` is what the block holds, counted as available until it is released.
void release_in_background(BlockRelease release, void* block, std::size_t count, std::size_t bytes) noexcept;

// The bytes of the blocks being released.
std::size_t bytes_being_released();

}  // namespace tarnix
