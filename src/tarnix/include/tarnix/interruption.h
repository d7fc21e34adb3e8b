// Long work of the engine can be stopped from outside, as a user stops a Python loop with
// Ctrl-C. The host (the Python layer) installs one check; the engine calls
// interruption_point() on the thread that started the work, at places where stopping
// leaves every object it was given as it was (a run's state is its own), and the check
// throws the host's exception when the user asked to stop. Worker threads never call it:
// they stop taking chunks when the calling thread stops (thread_pool.h).
#pragma once

namespace tarnix {

// Asks the host whether the work must stop, and throws if so. Called without locks held.
using InterruptionCheck = void (*)();

// Installs the host's check (nullptr: none, the default). Once, at load.
void set_interruption_check(InterruptionCheck check);

// Calls the host's check when kInterruptionIntervalMs or more passed since this thread's
// last call did, else only reads the clock: cheap enough for a loop whose steps take a
// microsecond. May throw what the check throws.
void interruption_point();

// How often a long loop asks the host, at most.
inline constexpr int kInterruptionIntervalMs = 5;

}  // namespace tarnix
