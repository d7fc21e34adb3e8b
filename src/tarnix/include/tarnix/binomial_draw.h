// One draw of a binomial count: how many of n independent trials succeed, each with
// probability p. Shot sampling splits up to 2^63 - 1 shots with it, so it must be exact and
// take the same few steps for every n a signed 64-bit count holds.
#pragma once

#include <cstdint>
#include <random>

namespace tarnix {

// A Binomial(trials, p) count drawn with `engine`, for trials >= 0 and p in [0, 1] (trials
// <= 0 or p not above 0 draw nothing and give 0; p >= 1 gives trials).
// - A mean below 30 is drawn by inversion: the outcomes are passed in ascending order, each
//   probability from the last by the ratio of consecutive terms.
// - A larger mean is drawn by rejection from a hat of a triangle, a parallelogram and two
//   exponential tails around the mode (Kachitvichyanukul and Schmeiser's BTPE): a few uniforms
//   per draw on average, whatever the trial count.
// Positions are kept as integer offsets from the mode and the arithmetic is long double, whose
// 64-bit mantissa holds every count exactly, so a count of 2^62 shots is drawn as exactly as
// one of a thousand: no value is rounded to a multiple of a power of two.
std::int64_t draw_binomial(std::mt19937_64& engine, std::int64_t trials, double p);

}  // namespace tarnix
