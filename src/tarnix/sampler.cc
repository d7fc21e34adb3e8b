#include "tarnix/sampler.h"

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

GeneratorLease::GeneratorLease() : lock_(generator().mutex), engine_(generator().engine) {}

void seed_sampler(std::uint64_t seed) { GeneratorLease().engine().seed(seed); }

double sample_uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(GeneratorLease().engine()); }

std::int64_t sample_binomial(std::int64_t trials, double p) {
  return std::binomial_distribution<std::int64_t>(trials, p)(GeneratorLease().engine());
}

}  // namespace tarnix
