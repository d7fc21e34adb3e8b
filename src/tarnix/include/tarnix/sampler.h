// The SDK's own random generator for shot sampling and measurement collapse. It never
// touches numpy's generator; seed_sampler makes sampled runs repeatable.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnix {

void seed_sampler(std::uint64_t seed);

// One uniform number in [0, 1).
double sample_uniform();

// `shots` points spread uniformly over [0, total), in ascending order, drawn directly
// sorted (normalised partial sums of exponential spacings), so merging them with running
// sums of weights samples all shots in one pass.
std::vector<double> sorted_uniform_points(std::int64_t shots, double total);

// (index, count) in ascending index order, for the indices drawn at least once in `shots`
// independent draws of an index below `size` with probability proportional to
// weight_at(i) (weights need not sum to 1; zero weights are never drawn). Two passes over
// the weights, no table of them: the cost is O(size + shots) and the memory O(shots).
template <class WeightAt>
std::vector<std::pair<std::uint64_t, std::int64_t>> sample_outcomes(std::uint64_t size,
                                                                    WeightAt weight_at,
                                                                    std::int64_t shots) {
  std::vector<std::pair<std::uint64_t, std::int64_t>> drawn;
  if (shots <= 0 || size == 0) return drawn;
  double total = 0.0;
  std::uint64_t last_nonzero = 0;
  for (std::uint64_t i = 0; i < size; ++i) {
    const double w = weight_at(i);
    total += w;
    if (w > 0.0) last_nonzero = i;
  }
  std::uint64_t index = 0;
  double upper = weight_at(0);
  for (double target : sorted_uniform_points(shots, total)) {
    while (index < last_nonzero && target >= upper) upper += weight_at(++index);
    if (!drawn.empty() && drawn.back().first == index) {
      ++drawn.back().second;
    } else {
      drawn.emplace_back(index, 1);
    }
  }
  return drawn;
}

// Counts of `shots` independent draws of an index with probability proportional to
// weights[i], as one count per weight.
std::vector<std::int64_t> sample_counts(const std::vector<double>& weights, std::int64_t shots);

}  // namespace tarnix
