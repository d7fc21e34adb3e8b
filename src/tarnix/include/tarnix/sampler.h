// The SDK's own random generator for shot sampling and measurement collapse. It never
// touches numpy's generator; seed_sampler makes sampled runs repeatable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tarnix/binomial_draw.h"
#include "tarnix/interruption.h"

namespace tarnix {

// Observed outcomes: (value, count) in ascending value order, counts > 0.
using Histogram = std::vector<std::pair<std::uint64_t, std::int64_t>>;

void seed_sampler(std::uint64_t seed);

// How many of `trials` independent draws hit, each with probability p in [0, 1]: what a
// histogram of `trials` shots counts for one outcome of probability p (draw_binomial).
std::int64_t sample_binomial(std::int64_t trials, double p);

// Refuses to sample a state whose probabilities sum to NaN or infinity (a gate angle that
// is not finite): such a state has no distribution, and drawing from it anyway would
// report made-up outcomes as a result.
inline void require_finite_total(double total) {
  if (!std::isfinite(total)) throw std::invalid_argument("cannot sample a state whose probabilities are not finite");
}

// Holds the generator for the caller alone while it lives, so that one sampling run draws
// an unbroken part of the stream. A caller that finds it held waits stoppably and outside
// the host (lock_interruptibly): a seed set while another thread samples neither ignores
// Ctrl-C nor keeps the GIL from the sampling thread.
class GeneratorLease {
 public:
  GeneratorLease();
  ~GeneratorLease();
  GeneratorLease(const GeneratorLease&) = delete;
  GeneratorLease& operator=(const GeneratorLease&) = delete;
  std::mt19937_64& engine() { return engine_; }
  // Whether the lease holds the generator now (not while an interruption point lets it go).
  bool holds_generator() const { return lock_.owns_lock(); }
  // An interruption point (see interruption.h) with the generator released meanwhile, so
  // that a signal handler that samples does not wait for it forever.
  void interruption_point() { tarnix::interruption_point(lock_); }

 private:
  std::unique_lock<std::timed_mutex> lock_;
  std::mt19937_64& engine_;
};

// (index, count) in ascending index order, for the indices drawn at least once in `shots`
// independent draws of an index below `size` with probability proportional to
// weight_at(i) (weights need not sum to 1; zero weights are never drawn). No table of
// the weights and nothing per shot is stored: the memory is that of the outcomes drawn.
// - Up to `size` shots, the draws are taken as ascending points over the running sum of
//   the weights, one at a time: the smallest of m uniform points on [x, total) lies at
//   x + (total - x)(1 - V^(1/m)), V uniform on (0, 1]. Cost O(size + shots).
// - More shots are split over the outcomes in order: an outcome of weight w gets a
//   binomial(shots left, w / weight left) count. Cost O(size), whatever the shot count, up
//   to 2^63 - 1 (draw_binomial takes the same few steps for every count).
//
// Stops when the user interrupts (see interruption.h), between stretches of kSamplingChunk
// outcomes or between shots, without a clock read on small tables.
inline constexpr std::uint64_t kSamplingChunk = std::uint64_t{1} << 12;

template <class WeightAt>
Histogram sample_outcomes(std::uint64_t size, WeightAt weight_at, std::int64_t shots) {
  Histogram drawn;
  if (shots <= 0 || size == 0) return drawn;
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  double total = 0.0;
  std::uint64_t last_nonzero = 0;
  for (std::uint64_t begin = 0; begin < size; begin += kSamplingChunk) {
    const std::uint64_t end = std::min(size, begin + kSamplingChunk);
    meter.credit(end - begin);
    for (std::uint64_t i = begin; i < end; ++i) {
      const double w = weight_at(i);
      total += w;
      if (w > 0.0) last_nonzero = i;
    }
  }
  require_finite_total(total);
  GeneratorLease generator;
  std::mt19937_64& engine = generator.engine();
  if (static_cast<std::uint64_t>(shots) <= size) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::uint64_t index = 0;
    double upper = weight_at(0);
    double point = 0.0;
    for (std::int64_t left = shots; left > 0; --left) {
      const std::uint64_t from = index;
      point += (total - point) * -std::expm1(std::log(1.0 - uniform(engine)) / static_cast<double>(left));
      while (index < last_nonzero && point >= upper) upper += weight_at(++index);
      if (!drawn.empty() && drawn.back().first == index) {
        ++drawn.back().second;
      } else {
        drawn.emplace_back(index, 1);
      }
      if (meter.spent(1 + index - from)) generator.interruption_point();
    }
    return drawn;
  }
  double passed = 0.0;  // weight of the outcomes before the current one
  std::int64_t left = shots;
  for (std::uint64_t begin = 0; begin <= last_nonzero && left > 0; begin += kSamplingChunk) {
    if (meter.spent(kSamplingChunk)) generator.interruption_point();
    const std::uint64_t end = std::min(last_nonzero + 1, begin + kSamplingChunk);
    for (std::uint64_t i = begin; i < end && left > 0; ++i) {
      const double w = weight_at(i);
      if (!(w > 0.0)) continue;
      const double rest = total - passed;
      passed += w;
      const std::int64_t count = i == last_nonzero || w >= rest ? left : draw_binomial(engine, left, w / rest);
      if (count > 0) drawn.emplace_back(i, count);
      left -= count;
    }
  }
  return drawn;
}

}  // namespace tarnix
