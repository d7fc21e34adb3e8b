// The unnormalised Walsh-Hadamard transform in natural order, in place.
#pragma once

#include <cstddef>
#include <vector>

#include "tarnix/interruption.h"

namespace tarnix {

// x[k] <- sum_j (-1)^popcount(j & k) x[j], for a power-of-two length. The butterflies run
// from the lowest bit up, each output one rounded addition or subtraction, as sympy's fwht
// computes them: the sparse state encoding relies on getting sympy's very numbers. A long
// transform stops between passes when the host asks.
inline void walsh_hadamard(std::vector<double>& x) {
  for (std::size_t half = 1; half < x.size(); half *= 2) {
    interruption_point();
    for (std::size_t block = 0; block < x.size(); block += 2 * half) {
      for (std::size_t i = block; i < block + half; ++i) {
        const double a = x[i], b = x[i + half];
        x[i] = a + b;
        x[i + half] = a - b;
      }
    }
  }
}

}  // namespace tarnix
