#include "tarnix/interruption.h"

#include <atomic>
#include <chrono>

namespace tarnix {
namespace {

std::atomic<InterruptionCheck> installed_check{nullptr};
std::atomic<WaitOutsideHost> installed_wait{nullptr};

// How long a wait for a held lock blocks between two interruption points at most: the lock
// is taken as soon as it is free, and the check, due every kInterruptionIntervalMs, is not
// made late by it.
constexpr std::chrono::milliseconds kLookForLock{1};

using Clock = std::chrono::steady_clock;

// The calling thread's next check; never, on the engine's workers.
thread_local Clock::time_point next_check{};
thread_local bool never_interrupted = false;

}  // namespace

void set_interruption_check(InterruptionCheck check) { installed_check.store(check, std::memory_order_release); }

void never_interrupt_this_thread() { never_interrupted = true; }

namespace {

// The host's check when it is due on this thread (and the clock restarted), else null.
InterruptionCheck due_check() {
  const InterruptionCheck check = installed_check.load(std::memory_order_acquire);
  if (check == nullptr || never_interrupted) return nullptr;
  const Clock::time_point now = Clock::now();
  if (now < next_check) return nullptr;
  next_check = now + std::chrono::milliseconds(kInterruptionIntervalMs);
  return check;
}

}  // namespace

void interruption_point() {
  if (const InterruptionCheck check = due_check()) check();
}

void set_wait_outside_host(WaitOutsideHost hook) { installed_wait.store(hook, std::memory_order_release); }

void lock_interruptibly(std::unique_lock<std::timed_mutex>& lock) {
  if (lock.try_lock()) return;
  auto wait = [&lock] {
    while (!lock.try_lock_for(kLookForLock)) interruption_point();
  };
  const WaitOutsideHost hook = installed_wait.load(std::memory_order_acquire);
  if (hook == nullptr) return wait();
  hook([](void* context) { (*static_cast<decltype(wait)*>(context))(); }, &wait);
}

void interruption_point(std::unique_lock<std::timed_mutex>& lock) {
  const InterruptionCheck check = due_check();
  if (check == nullptr) return;
  lock.unlock();
  check();  // a throw leaves the lock released, which its owner's destructor expects
  lock_interruptibly(lock);
}

}  // namespace tarnix
