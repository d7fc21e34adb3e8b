// Exceptions thrown by a function body become Python errors: a Python error passes
// unchanged, and other C++ exceptions become the errors that nanobind's own bindings
// would raise for them, through the translators registered with nanobind.
#include <nanobind/nanobind.h>

#include <cstdint>
#include <exception>

#include "function_object.h"

namespace nb = nanobind;

namespace support {

namespace {

// A nanobind function that rethrows the exception it is handed: nanobind's dispatcher
// then translates it, so the translation is exactly nanobind's (registered translators
// included), without copying its rules here.
PyObject* rethrower() {
  static PyObject* function = nb::cpp_function([](std::uintptr_t address) {
                                auto* exception = reinterpret_cast<std::exception_ptr*>(address);
                                std::rethrow_exception(*exception);
                              }).release().ptr();
  return function;
}

// The C++ exception `exception` as nanobind translates it.
void translate_cpp_exception(std::exception_ptr exception) noexcept {
  try {
    PyObject* address = PyLong_FromVoidPtr(&exception);
    if (!address) return;
    PyObject* result = PyObject_CallOneArg(rethrower(), address);
    Py_DECREF(address);
    Py_XDECREF(result);  // never set: the call always fails with the translated error
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "a C++ exception could not be translated");
  }
}

}  // namespace

void translate_current_exception() noexcept {
  try {
    throw;
  } catch (nb::python_error& e) {
    e.restore();
  } catch (...) {
    translate_cpp_exception(std::current_exception());
  }
}

}  // namespace support
