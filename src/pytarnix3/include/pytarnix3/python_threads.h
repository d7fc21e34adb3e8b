// How the library's C++ shares the interpreter with the Python threads around it, so that no
// Python program can make it crash, as no plain Python program crashes:
//
// - Work without the GIL (WithoutGil) reads private copies and writes C++ locals only; what a
//   Python caller can see is written after it, with the GIL.
// - A long loop that holds the GIL hands it on when another thread has waited for it for
//   sys.getswitchinterval() (share_gil), as the interpreter's own loop does, so other threads
//   run and Ctrl-C reaches the main thread. The shared signal watch and the engine's
//   interruption points call it.
// - At exit, the interpreter frees its objects and ends any daemon thread that asks for the
//   GIL again, by unwinding its stack: the C++ frames of a library call would then free
//   Python objects without the GIL. So exit first waits until every thread inside a library
//   call has reached a safe point (an interruption point, a signal watch, the end of work
//   without the GIL, a new call), where the thread stops for good without the GIL; the
//   process then ends around it.
#pragma once

#include <Python.h>

#include "pytarnix3/api.h"


namespace pytarnix3 {

// Marks the calling thread as inside a library call for as long as it lives (nested marks
// count once), so that exit waits for the thread to reach a safe point. A new call made
// while the interpreter exits, on a thread other than the exiting one, is such a point.
// The GIL must be held.
class PYTARNIX3_API LibraryCall {
 public:
  LibraryCall();
  ~LibraryCall();
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;
};

// Makes every call of the module's functions, and of the methods and properties of the classes
// it holds, a LibraryCall from before its arguments are converted (which may run Python code),
// so that exit waits for a thread inside any of them. Called once the module has bound them all.
PYTARNIX3_API void count_calls_of_module(PyObject* module);

// Releases the GIL for its scope and takes it back at the end, or, when the interpreter is
// exiting meanwhile, stops the thread there for good. Needs the GIL when made.
class PYTARNIX3_API WithoutGil {
 public:
  WithoutGil();
  ~WithoutGil();
  WithoutGil(const WithoutGil&) = delete;
  WithoutGil& operator=(const WithoutGil&) = delete;

 private:
  LibraryCall call_;
  PyThreadState* state_;
};

// A safe point of a loop that holds the GIL: hands the GIL on when another thread asked for
// it (a flag read otherwise), and stops the thread for good when the interpreter is exiting.
PYTARNIX3_API void share_gil();

// Makes the engine's long work stoppable and shareable from Python, and exit safe: installs
// the engine's interruption check (tarnix/interruption.h), which runs the handlers of pending
// signals on the main thread as the interpreter does between bytecodes (so Ctrl-C ends a long
// run with KeyboardInterrupt) and calls share_gil() on a thread that holds the GIL, makes the
// engine's waits for a lock another thread holds release the GIL, and registers the wait at
// exit. Called when pytarnix3.core and each algorithm module load; the first call installs,
// the others do nothing. The caller's nanobind turns off its report of objects left at exit
// (nb::set_leak_warnings(false)) once a thread stopped holding some.
PYTARNIX3_API void install_python_threads(void (*turn_off_leak_warnings)());

}  // namespace pytarnix3
