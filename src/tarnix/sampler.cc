#include "tarnix/sampler.h"

namespace tarnix {
namespace {

struct Generator {
  std::timed_mutex mutex;
  std::mt19937_64 engine{std::random_device{}()};
};

Generator& generator() {
  static Generator g;
  return g;
}

}  // namespace

GeneratorLease::GeneratorLease() : lock_(generator().mutex, std::defer_lock), engine_(generator().engine) {
  lock_interruptibly(lock_);
}

void seed_sampler(std::uint64_t seed) { GeneratorLease().engine().seed(seed); }

std::int64_t sample_binomial(std::int64_t trials, double p) {
  return draw_binomial(GeneratorLease().engine(), trials, p);
}

std::int64_t sample_split(std::int64_t trials, double weight, double others) {
  return draw_split(GeneratorLease().engine(), trials, weight, others);
}

}  // namespace tarnix
