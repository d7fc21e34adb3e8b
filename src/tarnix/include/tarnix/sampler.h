// The SDK's own random generator for shot sampling and measurement collapse. It never
// touches numpy's generator; seed_sampler makes sampled runs repeatable.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnix {

void seed_sampler(std::uint64_t seed);

// One uniform number in [0, 1).
double sample_uniform();

// Counts of `shots` independent draws of an index with probability proportional to
// weights[i] (the weights need not sum to 1; zero weights are never drawn). One pass over
// the weights after drawing the sorted uniforms directly, so the cost is O(size + shots).
std::vector<std::int64_t> sample_counts(const std::vector<double>& weights, std::int64_t shots);

}  // namespace tarnix
