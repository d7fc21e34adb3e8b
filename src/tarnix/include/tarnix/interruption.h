// Long work of the engine can be stopped from outside, as a user stops a Python loop with
// Ctrl-C. The host (the Python layer) installs one check; the engine calls
// interruption_point() on the thread that started the work, at places where stopping
// leaves every object it was given as it was (a run's state is its own), and the check
// throws the host's exception when the user asked to stop. Worker threads never call it:
// they stop taking chunks when the calling thread stops (thread_pool.h). A thread that waits
// for another (a lock it holds) is stoppable too, and waits outside the host.
#pragma once

#include <cstdint>
#include <mutex>

namespace tarnix {

// Asks the host whether the work must stop, and throws if so. Called without locks held.
using InterruptionCheck = void (*)();

// Installs the host's check (nullptr: none, the default). Once, at load.
void set_interruption_check(InterruptionCheck check);

// Calls the host's check when kInterruptionIntervalMs or more passed since this thread's
// last call did, else only reads the clock: cheap enough for a loop whose steps take a
// microsecond. May throw what the check throws. Does nothing on the engine's worker threads.
void interruption_point();

// The host's way to let its other threads go on while this one waits for one of them: it
// runs wait(context) with what the host holds for this thread let go meanwhile (the Python
// layer releases the GIL, which the thread waited for may need before it lets go). nullptr,
// the default: the wait runs as it is. Installed once, at load.
using WaitOutsideHost = void (*)(void (*wait)(void*), void* context);
void set_wait_outside_host(WaitOutsideHost hook);

// Takes `lock`'s mutex. While another thread holds it, the wait runs outside the host (above)
// and calls interruption_point() between looks, so that neither the user nor the holder waits
// on this thread for good. May throw what the check throws, the mutex then not taken.
void lock_interruptibly(std::unique_lock<std::timed_mutex>& lock);

// interruption_point() for a caller that holds `lock`: it is released while the host is
// asked, as the check may run code that takes it (a signal handler), and taken again with
// lock_interruptibly when this returns.
void interruption_point(std::unique_lock<std::timed_mutex>& lock);

// How often a long loop asks the host, at most.
inline constexpr int kInterruptionIntervalMs = 5;

// Makes interruption_point() do nothing on the calling thread: for the engine's workers,
// whose chunks must not throw.
void never_interrupt_this_thread();

// An interruption point for loops whose steps may take far less than a clock read: each
// step credits its work, and interruption_point() runs once the work credited since it last
// ran reaches a budget. One meter per loop and thread, on the stack.
class InterruptionMeter {
 public:
  // Amplitudes touched between two clock reads: some 20 to 100 microseconds of passes
  // over a state, so the read costs nothing measurable and a stop still comes soon.
  static constexpr std::uint64_t kAmplitudeBudget = std::uint64_t{1} << 16;
  // Items between two clock reads, for loops whose step handles one item of a list (a
  // gate compiled, a term multiplied, an outcome written): steps of 10 ns to 1 us.
  static constexpr std::uint64_t kItemBudget = std::uint64_t{1} << 10;

  explicit InterruptionMeter(std::uint64_t budget) : budget_(budget) {}

  void credit(std::uint64_t work) {
    if (spent(work)) interruption_point();
  }
  // Credits the work; true when the budget is used up (a new one starts): the caller then
  // calls an interruption point of its own.
  bool spent(std::uint64_t work) {
    credited_ += work;
    if (credited_ < budget_) return false;
    credited_ = 0;
    return true;
  }

 private:
  std::uint64_t budget_;
  std::uint64_t credited_ = 0;
};

}  // namespace tarnix
