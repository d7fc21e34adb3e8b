#include "tarnix/sampler.h"

#include <mutex>
#include <random>

namespace tarnix {
namespace {

struct Generator {
  std::mutex mutex;
  std::mt19937_64 engine{std::random_device{}()};
};

Generator& generator() {
  static Generator g;
  return g;
}

}  // namespace

void seed_sampler(std::uint64_t seed) {
  Generator& g = generator();
  std::lock_guard lock(g.mutex);
  g.engine.seed(seed);
}

double sample_uniform() {
  Generator& g = generator();
  std::lock_guard lock(g.mutex);
  return std::uniform_real_distribution<double>(0.0, 1.0)(g.engine);
}

std::vector<std::int64_t> sample_counts(const std::vector<double>& weights, std::int64_t shots) {
  std::vector<std::int64_t> counts(weights.size(), 0);
  if (shots <= 0 || weights.empty()) return counts;

  double total = 0.0;
  for (double w : weights) total += w;

  // Sorted uniforms as normalised partial sums of exponential spacings: the i-th of them
  // is distributed as the i-th order statistic of `shots` uniforms.
  std::vector<double> points(static_cast<std::size_t>(shots));
  double running = 0.0;
  {
    Generator& g = generator();
    std::lock_guard lock(g.mutex);
    std::exponential_distribution<double> spacing(1.0);
    for (double& p : points) {
      running += spacing(g.engine);
      p = running;
    }
    running += spacing(g.engine);
  }
  const double scale = total / running;

  std::size_t index = 0;
  std::size_t last_nonzero = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] > 0.0) last_nonzero = i;
  }
  double upper = weights.empty() ? 0.0 : weights[0];
  for (double p : points) {
    const double target = p * scale;
    while (index < last_nonzero && target >= upper) upper += weights[++index];
    ++counts[index];
  }
  return counts;
}

}  // namespace tarnix
