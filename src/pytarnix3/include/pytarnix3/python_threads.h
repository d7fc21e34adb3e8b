// How the library's C++ shares the interpreter with the Python threads around it, so that no
// Python program can make it crash, as no plain Python program crashes:
//
// - Work without the GIL (WithoutGil) reads private copies and writes C++ locals only; what a
//   Python caller can see is written after it, with the GIL.
// - A long loop that holds the GIL hands it on when another thread has waited for it for
//   sys.getswitchinterval() (share_gil), as the interpreter's own loop does, so other threads
//   run and Ctrl-C reaches the main thread. The shared signal watch and the engine's
//   interruption points call it.
// - Exit never waits for a thread: atexit handlers run while daemon threads still run. Once
//   the interpreter finalises, a daemon thread that wants the GIL stops where it stands, for
//   good (thread_end/stop_for_good.h): where this library takes the GIL back, and wherever
//   else the interpreter would end it, since its unwind stops at the first frame of ours.
//   Engine work without the GIL stops at its next interruption point, as it could never
//   return to Python.
// - A forked child hands signals to the thread that forked, as the interpreter does.
#pragma once

#include <Python.h>

#include "pytarnix3/api.h"


namespace pytarnix3 {

// Releases the GIL for its scope and takes it back at the end, or, when the interpreter is
// finalising meanwhile, stops the thread there for good. Needs the GIL when made.
class PYTARNIX3_API WithoutGil {
 public:
  WithoutGil();
  ~WithoutGil();
  WithoutGil(const WithoutGil&) = delete;
  WithoutGil& operator=(const WithoutGil&) = delete;

 private:
  PyThreadState* state_;
};

// Hands the GIL on when another thread asked for it (a flag read otherwise). For loops that
// hold the GIL; needs it.
PYTARNIX3_API void share_gil();

// Makes the engine's long work stoppable and shareable from Python: installs the engine's
// interruption check (tarnix/interruption.h), which runs the handlers of pending signals on
// the thread that handles them as the interpreter does between bytecodes (so Ctrl-C ends a
// long run with KeyboardInterrupt) and calls share_gil() on a thread that holds the GIL, and
// makes the engine's waits for a lock another thread holds release the GIL. Called when
// pytarnix3.core and each algorithm module load; the first call installs, the others do
// nothing. At exit, when other threads are still alive or a later atexit handler starts one,
// the caller's nanobind is told to keep its report of objects left alive
// (nb::set_leak_warnings(false)): the interpreter frees nothing a daemon thread holds, so those
// are no leak.
PYTARNIX3_API void install_python_threads(void (*turn_off_leak_warnings)());

}  // namespace pytarnix3
