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

std::vector<double> sorted_uniform_points(std::int64_t shots, double total) {
  // The i-th normalised partial sum of shots + 1 exponential spacings is distributed as
  // the i-th order statistic of `shots` uniforms.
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
  for (double& p : points) p *= scale;
  return points;
}

std::vector<std::int64_t> sample_counts(const std::vector<double>& weights, std::int64_t shots) {
  std::vector<std::int64_t> counts(weights.size(), 0);
  const auto drawn = sample_outcomes(weights.size(), [&](std::uint64_t i) { return weights[i]; }, shots);
  for (const auto& [index, count] : drawn) counts[index] = count;
  return counts;
}

}  // namespace tarnix
