#include "tarnix/sampler.h"

#include <pthread.h>

#include <new>

namespace tarnix {
namespace {

struct Generator {
  std::timed_mutex mutex;
  std::mt19937_64 engine{std::random_device{}()};
};

// The lease the calling thread holds, if any.
thread_local const GeneratorLease* held_lease = nullptr;

Generator& generator();

// A forked child has only the thread that forked: the generator's lock, which another thread
// of the parent may have held, is made anew, held again if that thread holds it itself (it
// forked from a signal handler run while it sampled). The engine's state is the parent's.
void renew_generator_lock_in_child() {
  Generator& g = generator();
  new (&g.mutex) std::timed_mutex;
  if (held_lease != nullptr && held_lease->holds_generator()) g.mutex.lock();
}

Generator& generator() {
  static Generator g;
  static const bool renewed_at_fork = pthread_atfork(nullptr, nullptr, renew_generator_lock_in_child) == 0;
  (void)renewed_at_fork;
  return g;
}

}  // namespace

GeneratorLease::GeneratorLease() : lock_(generator().mutex, std::defer_lock), engine_(generator().engine) {
  lock_interruptibly(lock_);
  held_lease = this;
}

GeneratorLease::~GeneratorLease() { held_lease = nullptr; }

void seed_sampler(std::uint64_t seed) { GeneratorLease().engine().seed(seed); }

std::int64_t sample_binomial(std::int64_t trials, double p) {
  return draw_binomial(GeneratorLease().engine(), trials, p);
}

std::int64_t sample_split(std::int64_t trials, double weight, double others) {
  return draw_split(GeneratorLease().engine(), trials, weight, others);
}

}  // namespace tarnix
