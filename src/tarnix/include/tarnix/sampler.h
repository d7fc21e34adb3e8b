// The SDK's own random generator for shot sampling and measurement collapse. It never
// touches numpy's generator; seed_sampler makes sampled runs repeatable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tarnix/binomial_draw.h"
#include "tarnix/interruption.h"
#include "tarnix/memory_limits.h"

namespace tarnix {

// Observed outcomes: (value, count) in ascending value order, counts > 0.
using Histogram = std::vector<std::pair<std::uint64_t, std::int64_t>>;

void seed_sampler(std::uint64_t seed);

// How many of `trials` independent draws hit, each with probability p in [0, 1]: what a
// histogram of `trials` shots counts for one outcome of probability p (draw_binomial).
std::int64_t sample_binomial(std::int64_t trials, double p);

// How many of `trials` shots land on a part of weight `weight` rather than on the other
// part, of weight `others`; both are sums of weights in their own right, never one total
// minus the other. The smaller part is drawn, with its weight over both: a probability
// near 1 is never handed to the draw, as 1 minus its complement rounded to a double would
// lose a complement below 1e-16 altogether and most digits of one near it. A weight not
// above 0 gets no shot and `others` not above 0 all of them, without a draw.
inline std::int64_t draw_split(std::mt19937_64& engine, std::int64_t trials, double weight, double others) {
  if (!(weight > 0.0)) return 0;
  if (!(others > 0.0)) return trials;
  const double both = weight + others;
  if (weight <= others) return draw_binomial(engine, trials, weight / both);
  return trials - draw_binomial(engine, trials, others / both);
}

// draw_split with the SDK's generator.
std::int64_t sample_split(std::int64_t trials, double weight, double others);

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
// the weights and nothing per shot is stored: the memory is that of the outcomes drawn,
// and for more shots than outcomes one sum per stretch of kSamplingChunk outcomes.
// - Up to `size` shots, the draws are taken as ascending points over the running sum of
//   the weights, one at a time: the smallest of m uniform points on [x, total) lies at
//   x + (total - x)(1 - V^(1/m)), V uniform on (0, 1]. Cost O(size + shots).
// - More shots are split over the outcomes in order: an outcome gets a count of the shots
//   left by draw_split between its weight and the sum of the weights after it. Those sums
//   are added up from the end, never taken as the total minus the weights passed, so that
//   each outcome's probability, however small, reaches the draw at its own relative
//   precision: first the shots are split over the stretches of kSamplingChunk outcomes
//   (from the sum of each stretch and those after it), then each stretch's shots over
//   its outcomes. Cost O(size), whatever the shot count, up to 2^63 - 1 (draw_binomial
//   takes the same few steps for every count).
//
// Stops when the user interrupts (see interruption.h), between stretches of kSamplingChunk
// outcomes or between shots, without a clock read on small tables.
inline constexpr std::uint64_t kSamplingChunk = std::uint64_t{1} << 12;

namespace sampling {

template <class WeightAt>
Histogram drawn_as_points(std::uint64_t size, WeightAt weight_at, std::int64_t shots) {
  Histogram drawn;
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

template <class WeightAt>
Histogram drawn_as_splits(std::uint64_t size, WeightAt weight_at, std::int64_t shots) {
  Histogram drawn;
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  const std::uint64_t stretches = (size - 1) / kSamplingChunk + 1;
  // from_stretch[s]: the weight of stretch s and of every stretch after it (0 past the last).
  std::vector<double> from_stretch = allocated<double>(
      stretches + 1, [&] { return "the sums of " + std::to_string(stretches) + " stretches of outcomes"; });
  for (std::uint64_t s = 0; s < stretches; ++s) {
    const std::uint64_t begin = s * kSamplingChunk, end = std::min(size, begin + kSamplingChunk);
    meter.credit(end - begin);
    double sum = 0.0;
    for (std::uint64_t i = begin; i < end; ++i) sum += weight_at(i);
    from_stretch[s] = sum;
  }
  for (std::uint64_t s = stretches; s-- > 0;) from_stretch[s] += from_stretch[s + 1];
  require_finite_total(from_stretch[0]);
  GeneratorLease generator;
  std::mt19937_64& engine = generator.engine();
  // For the current stretch: the weight of each outcome, and (one longer) the weight of
  // each outcome and of those after it in the stretch. No longer than the table, so that a
  // small one (a few measured qubits, many shots) fills no stretch it does not have.
  const std::uint64_t longest = std::min(size, kSamplingChunk);
  std::vector<double> weights(longest), from_outcome(longest + 1);
  std::int64_t left = shots;
  for (std::uint64_t s = 0; s < stretches && left > 0; ++s) {
    if (meter.spent(kSamplingChunk)) generator.interruption_point();
    const std::uint64_t begin = s * kSamplingChunk, count = std::min(size - begin, kSamplingChunk);
    from_outcome[count] = 0.0;
    for (std::uint64_t k = count; k-- > 0;) {
      weights[k] = weight_at(begin + k);
      from_outcome[k] = weights[k] + from_outcome[k + 1];
    }
    std::int64_t here = draw_split(engine, left, from_outcome[0], from_stretch[s + 1]);
    left -= here;
    for (std::uint64_t k = 0; k < count && here > 0; ++k) {
      const std::int64_t hits = draw_split(engine, here, weights[k], from_outcome[k + 1]);
      if (hits > 0) drawn.emplace_back(begin + k, hits);
      here -= hits;
    }
  }
  return drawn;
}

}  // namespace sampling

template <class WeightAt>
Histogram sample_outcomes(std::uint64_t size, WeightAt weight_at, std::int64_t shots) {
  if (shots <= 0 || size == 0) return {};
  if (static_cast<std::uint64_t>(shots) <= size) return sampling::drawn_as_points(size, weight_at, shots);
  return sampling::drawn_as_splits(size, weight_at, shots);
}

}  // namespace tarnix
