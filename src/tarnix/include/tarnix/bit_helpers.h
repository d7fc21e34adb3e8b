// Small bit and index helpers shared by the engine's read-out and diagonal passes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnix {

inline constexpr std::uint64_t bit(int q) { return std::uint64_t{1} << q; }

// Spreads the low bits of k over the set bits of `positions`, lowest first.
inline std::uint64_t deposit(std::uint64_t k, std::uint64_t positions) {
  std::uint64_t out = 0;
  for (; positions && k; k >>= 1, positions &= positions - 1) {
    if (k & 1) out |= positions & (~positions + 1);
  }
  return out;
}

// The bits of x at the set bits of `positions`, lowest first, packed into the low bits
// (the inverse of deposit).
inline std::uint64_t extract(std::uint64_t x, std::uint64_t positions) {
  std::uint64_t out = 0;
  for (int k = 0; positions; ++k, positions &= positions - 1) {
    if (x & positions & (~positions + 1)) out |= std::uint64_t{1} << k;
  }
  return out;
}

// The index of `value` in an ascending vector that holds it.
inline int position_of(const std::vector<int>& sorted, int value) {
  return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

}  // namespace tarnix
