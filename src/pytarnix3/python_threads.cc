#include "pytarnix3/python_threads.h"

#include <nanobind/nanobind.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "tarnix/interruption.h"
#include "thread_end/stop_for_good.h"

namespace nb = nanobind;

namespace pytarnix3 {
namespace {

// The thread that runs the atexit handlers, and then finalises the interpreter; 0 before
// exit. Plain atomics without destructors: threads still running see them while the process
// ends.
std::atomic<unsigned long> exiting_thread{0};

// True once the interpreter finalises, on every thread but the one that finalises it: such a
// thread can never hold the GIL again (the interpreter would end it when it asks).
bool must_stop() {
  if (!Py_IsFinalizing()) return false;
  const unsigned long exiting = exiting_thread.load();
  return exiting != 0 && exiting != PyThread_get_thread_ident();
}

// The GIL taken back after work without it. A thread that may no longer have it stops here,
// before the interpreter reads its thread state, which finalisation frees.
void take_back_gil(PyThreadState* state) {
  if (must_stop()) thread_end::stop_for_good();
  PyEval_RestoreThread(state);
}

// The request to drop the GIL: a thread that waited a switch interval for the GIL sets this
// bit of the holder's eval_breaker, and the interpreter's loop hands the GIL on when it sees
// it (CPython's _PY_GIL_DROP_REQUEST_BIT). Handing on only then, as that loop does, lets the
// waiter take the GIL: a thread that released and took back the GIL on a clock of its own
// would wake the waiter each time and take the GIL again first, so the waiter, woken before
// its interval ends, would never ask and never get it. The bit and the field are CPython's
// own, checked against 3.13 only.
#if PY_VERSION_HEX < 0x030D0000 || PY_VERSION_HEX >= 0x030E0000
#error "gil_requested() reads CPython 3.13's eval_breaker bit that asks for the GIL: check it against this version"
#endif
constexpr std::uintptr_t kGilDropRequest = 1;

bool gil_requested(PyThreadState* holder) {
  return (std::atomic_ref<std::uintptr_t>(holder->eval_breaker).load(std::memory_order_relaxed) & kGilDropRequest) != 0;
}

// The thread that handles signals: only there can a handler run, so only there is the
// interpreter asked from work without the GIL (other threads would take the GIL for nothing).
std::atomic<unsigned long> signal_thread{0};

// The engine's interruption check: the signal handlers' exceptions thrown, the GIL handed on.
void check_from_engine() {
  if (PyThreadState_GetUnchecked() != nullptr) {  // the work holds the GIL
    if (PyErr_CheckSignals() != 0) throw nb::python_error();
    share_gil();
    return;
  }
  if (must_stop()) thread_end::stop_for_good();
  if (PyThread_get_thread_ident() != signal_thread.load(std::memory_order_relaxed)) return;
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

// The value of calling attr of module `name` without arguments, as a long.
long call_for_long(const char* name, const char* attr) {
  PyObject* function = module_attribute(name, attr);
  PyObject* value = PyObject_CallNoArgs(function);
  Py_DECREF(function);
  if (!value) throw nb::python_error();
  const long result = PyLong_AsLong(value);
  Py_DECREF(value);
  if (result == -1 && PyErr_Occurred()) throw nb::python_error();
  return result;
}

// At exit, where the interpreter has joined every thread that is not a daemon: whether any
// other thread is still alive, started by threading or by _thread. Where that cannot be
// asked, the answer is yes, the side on which nothing is reported.
bool other_threads_alive() {
  try {
    return call_for_long("threading", "active_count") > 1 || call_for_long("_thread", "_count") > 0;
  } catch (nb::python_error&) {  // taken from the interpreter, and dropped here
    return true;
  }
}

// True while prepare_for_exit asks whether its audit hook is installed (with the GIL).
bool asking_whether_hook_installed = false;
bool hook_answered = false;

// An audit hook, installed at exit when no other thread is alive then: a thread that a later
// atexit handler starts (the interpreter reports each start to the hook) may still be inside
// a call when the interpreter finalises, and hold objects that are then never freed.
int keep_leaks_unreported_once_a_thread_starts(const char* event, PyObject*, void*) {
  if (std::strcmp(event, "_thread.start_joinable_thread") == 0 || std::strcmp(event, "_thread.start_new_thread") == 0) {
    keep_leaks_unreported();
  } else if (asking_whether_hook_installed && std::strcmp(event, "sys.addaudithook") == 0) {
    // The hook is there. Refused with a RuntimeError, which the interpreter clears, so that
    // it is not added twice and no other hook is asked.
    hook_answered = true;
    PyErr_SetString(PyExc_RuntimeError, "the hook is installed already");
    return -1;
  }
  return 0;
}

// Whether the audit hook could be installed. A program may refuse new hooks: its own hook
// raises on "sys.addaudithook". The interpreter clears a refusal by RuntimeError and reports
// success without adding the hook, so a second addition is asked for, which an installed
// hook sees first and refuses.
bool audit_hook_installed() {
  if (PySys_AddAuditHook(keep_leaks_unreported_once_a_thread_starts, nullptr) != 0) {
    PyErr_Clear();
    return false;
  }
  asking_whether_hook_installed = true;
  hook_answered = false;
  if (PySys_AddAuditHook(keep_leaks_unreported_once_a_thread_starts, nullptr) != 0) PyErr_Clear();
  asking_whether_hook_installed = false;
  return hook_answered;
}

// Run by atexit, on the thread that will finalise the interpreter, with the GIL. Waits for
// nothing, and never raises: it notes that thread, and keeps nanobind from reporting as
// leaks the objects that other threads hold when the interpreter finalises: those alive now,
// and those that atexit handlers run after this one start. Where those threads cannot be
// seen (the program refuses the audit hook), nothing is reported.
PyObject* prepare_for_exit(PyObject*, PyObject*) {
  exiting_thread.store(PyThread_get_thread_ident());
  if (other_threads_alive() || !audit_hook_installed()) keep_leaks_unreported();
  Py_RETURN_NONE;
}

PyMethodDef at_exit{"_prepare_for_exit", prepare_for_exit, METH_NOARGS,
                    "Notes the exiting thread, and keeps objects that other threads hold from being reported as leaks."};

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

// A forked child has only the thread that forked, which the interpreter makes its main
// thread: the one that handles signals, and not one that exits.
void forget_parent_threads_in_child() {
  signal_thread.store(PyThread_get_thread_ident());
  exiting_thread.store(0);
}

}  // namespace

WithoutGil::WithoutGil() : state_(PyEval_SaveThread()) {}

WithoutGil::~WithoutGil() { take_back_gil(state_); }

void share_gil() {
  if (gil_requested(PyThreadState_GetUnchecked())) {
    take_back_gil(PyEval_SaveThread());  // the interpreter lets the waiter take the GIL first
  }
}

void install_python_threads(void (*turn_off_leak_warnings)()) {
  static bool installed = false;  // by an earlier module's load (imports hold the GIL)
  if (installed) return;
  keep_leaks_unreported = turn_off_leak_warnings;
  signal_thread.store(main_thread_ident());
  register_at_exit(at_exit);
  pthread_atfork(nullptr, nullptr, forget_parent_threads_in_child);
  tarnix::set_interruption_check(&check_from_engine);
  tarnix::set_wait_outside_host(&wait_without_gil);
  installed = true;
}

}  // namespace pytarnix3
