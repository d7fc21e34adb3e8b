#include "pytarnix3/python_threads.h"

#include <nanobind/nanobind.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "library_call_count.h"
#include "tarnix/interruption.h"

namespace nb = nanobind;

namespace pytarnix3 {

std::atomic<long> call_count::running_threads{0};
std::atomic<bool> call_count::exit_begun{false};
constinit thread_local int call_count::depth = 0;

namespace {

// Threads stopped for good at exit. Plain atomics without destructors: stopped threads still
// see them while the process ends.
std::atomic<long> stopped_threads{0};
std::atomic<unsigned long> exiting_thread{0};

using call_count::exit_begun;
using call_count::running_threads;

// True once exit has begun, on every thread but the one that runs it.
bool must_stop() {
  return exit_begun.load() && PyThread_get_thread_ident() != exiting_thread.load();
}

// Stops the calling thread for good, without the GIL (released here if held), counted when it
// is inside a library call so that exit knows it reached its safe point. Its C++ frames are
// never unwound: what they hold stays held until the process ends.
[[noreturn]] void stop_for_good() {
  if (call_count::depth > 0) stopped_threads.fetch_add(1);
  if (PyThreadState_GetUnchecked() != nullptr) PyEval_SaveThread();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// The GIL taken back after work without it, or the thread stopped when exit began meanwhile.
// Exit waits for this thread (inside a library call) while it waits for the GIL, so once it
// has the GIL the interpreter is not finalising.
void take_back_gil(PyThreadState* state) {
  if (must_stop()) stop_for_good();
  PyEval_RestoreThread(state);
}

// The request to drop the GIL: a thread that waited a switch interval for the GIL sets this
// bit of the holder's eval_breaker, and the interpreter's loop hands the GIL on when it sees
// it (CPython's _PY_GIL_DROP_REQUEST_BIT). Handing on only then, as that loop does, lets the
// waiter take the GIL: a thread that released and took back the GIL on a clock of its own
// would wake the waiter each time and take the GIL again first, so the waiter, woken before
// its interval ends, would never ask and never get it.
constexpr std::uintptr_t kGilDropRequest = 1;

bool gil_requested(PyThreadState* holder) {
  return (std::atomic_ref<std::uintptr_t>(holder->eval_breaker).load(std::memory_order_relaxed) & kGilDropRequest) != 0;
}

void hand_on_gil() {
  const LibraryCall call;  // exit waits for this thread while it waits for the GIL
  take_back_gil(PyEval_SaveThread());  // the interpreter lets the waiter take the GIL first
}

// The thread that handles signals: only there can a handler run, so only there is the
// interpreter asked from work without the GIL (other threads would take the GIL for nothing).
unsigned long signal_thread = 0;

// The engine's interruption check: the signal handlers' exceptions thrown, the GIL handed on.
void check_from_engine() {
  if (PyThreadState_GetUnchecked() != nullptr) {  // the work holds the GIL
    if (PyErr_CheckSignals() != 0) throw nb::python_error();
    share_gil();
    return;
  }
  if (must_stop()) stop_for_good();
  if (PyThread_get_thread_ident() != signal_thread) return;
  const PyGILState_STATE gil = PyGILState_Ensure();
  if (PyErr_CheckSignals() == 0) {
    PyGILState_Release(gil);
    return;
  }
  nb::python_error raised;  // takes the handler's exception from the interpreter
  PyGILState_Release(gil);
  throw raised;
}

// The engine's waits for another thread (tarnix::lock_interruptibly): without the GIL where
// this thread holds it, since the thread waited for may need the GIL before it lets go (at
// an interruption point that runs a signal handler or hands the GIL on).
void wait_without_gil(void (*wait)(void*), void* context) {
  if (PyThreadState_GetUnchecked() == nullptr) return wait(context);
  const WithoutGil release;
  wait(context);
}

void (*keep_leaks_unreported)() = nullptr;

// attr of module `name`, a new reference (the library uses only the C API: nanobind's
// internals belong to the modules).
PyObject* module_attribute(const char* name, const char* attr) {
  PyObject* module = PyImport_ImportModule(name);
  if (!module) throw nb::python_error();
  PyObject* value = PyObject_GetAttrString(module, attr);
  Py_DECREF(module);
  if (!value) throw nb::python_error();
  return value;
}

// At exit, where the interpreter has joined every thread that is not a daemon: whether any
// other thread is still alive.
bool daemon_threads_alive() {
  PyObject* active_count = module_attribute("threading", "active_count");
  PyObject* count = PyObject_CallNoArgs(active_count);
  Py_DECREF(active_count);
  if (!count) throw nb::python_error();
  const long threads = PyLong_AsLong(count);
  Py_DECREF(count);
  if (threads == -1 && PyErr_Occurred()) throw nb::python_error();
  return threads > 1;
}

// Run by atexit, on the exiting thread with the GIL, before the interpreter finalises: waits
// until every other thread inside a library call has stopped at a safe point. Ctrl-C ends
// the wait (exit then goes on as the interpreter's own would).
PyObject* wait_for_library_calls(PyObject*, PyObject*) {
  exiting_thread.store(PyThread_get_thread_ident());
  exit_begun.store(true);
  const long own = call_count::depth > 0 ? 1 : 0;
  while (running_threads.load() - stopped_threads.load() > own) {
    PyThreadState* state = PyEval_SaveThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PyEval_RestoreThread(state);
    if (PyErr_CheckSignals() != 0) return nullptr;
  }
  // What the stopped threads, and daemon threads still running Python, hold is never freed:
  // expected, as the interpreter frees nothing a daemon thread holds, so not reported as a leak.
  try {
    if (stopped_threads.load() > 0 || daemon_threads_alive()) keep_leaks_unreported();
  } catch (nb::python_error& e) {
    e.restore();
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyMethodDef wait_at_exit{"_wait_for_library_calls", wait_for_library_calls, METH_NOARGS,
                         "Waits at exit until threads inside library calls stopped at a safe point."};

unsigned long main_thread_ident() {
  // Loaded by an import, which any thread may run: the main thread is asked of threading.
  PyObject* main_thread_of = module_attribute("threading", "main_thread");
  PyObject* main_thread = PyObject_CallNoArgs(main_thread_of);
  Py_DECREF(main_thread_of);
  if (!main_thread) throw nb::python_error();
  PyObject* ident = PyObject_GetAttrString(main_thread, "ident");
  Py_DECREF(main_thread);
  if (!ident) throw nb::python_error();
  const unsigned long value = PyLong_AsUnsignedLong(ident);
  Py_DECREF(ident);
  if (PyErr_Occurred()) throw nb::python_error();
  return value;
}

void register_at_exit(PyMethodDef& method) {
  PyObject* function = PyCFunction_New(&method, nullptr);
  if (!function) throw nb::python_error();
  PyObject* do_register = module_attribute("atexit", "register");
  PyObject* registered = PyObject_CallOneArg(do_register, function);
  Py_DECREF(do_register);
  Py_DECREF(function);
  if (!registered) throw nb::python_error();
  Py_DECREF(registered);
}

}  // namespace

void call_count::stop_if_exiting() {
  if (must_stop()) stop_for_good();
}

LibraryCall::LibraryCall() {
  call_count::enter();
  call_count::stop_if_exiting();
}

LibraryCall::~LibraryCall() { call_count::leave(); }

WithoutGil::WithoutGil() : state_(PyEval_SaveThread()) {}

WithoutGil::~WithoutGil() { take_back_gil(state_); }

void share_gil() {
  if (must_stop()) stop_for_good();
  if (gil_requested(PyThreadState_GetUnchecked())) hand_on_gil();
}

void install_python_threads(void (*turn_off_leak_warnings)()) {
  static bool installed = false;  // by an earlier module's load (imports hold the GIL)
  if (installed) return;
  keep_leaks_unreported = turn_off_leak_warnings;
  signal_thread = main_thread_ident();
  register_at_exit(wait_at_exit);
  tarnix::set_interruption_check(&check_from_engine);
  tarnix::set_wait_outside_host(&wait_without_gil);
  installed = true;
}

}  // namespace pytarnix3
