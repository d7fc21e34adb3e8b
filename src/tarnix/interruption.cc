#include "tarnix/interruption.h"

#include <atomic>
#include <chrono>

namespace tarnix {
namespace {

std::atomic<InterruptionCheck> installed_check{nullptr};

using Clock = std::chrono::steady_clock;

}  // namespace

void set_interruption_check(InterruptionCheck check) { installed_check.store(check, std::memory_order_release); }

void interruption_point() {
  const InterruptionCheck check = installed_check.load(std::memory_order_acquire);
  if (check == nullptr) return;
  thread_local Clock::time_point next_check{};
  const Clock::time_point now = Clock::now();
  if (now < next_check) return;
  next_check = now + std::chrono::milliseconds(kInterruptionIntervalMs);
  check();
}

}  // namespace tarnix
