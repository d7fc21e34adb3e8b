// Helpers of the QAOA package's modules (spsa, welbrin, ostrapel, qaoa) that work on Python values
// with the interpreter's own semantics: truth values, powers, integer counts, indexing and
// slicing of any sequence.
#pragma once

#include <nanobind/nanobind.h>

namespace python_values {

namespace nb = nanobind;

// `if value:` of the interpreter.
inline bool truthy(nb::handle value) { return static_cast<bool>(nb::bool_(value)); }

// `base ** exponent`.
inline nb::object power(nb::handle base, nb::handle exponent) {
  PyObject* result = PyNumber_Power(base.ptr(), exponent.ptr(), Py_None);
  if (!result) throw nb::python_error();
  return nb::steal(result);
}

// An integer count or position, refused as range() refuses it ("'float' object cannot be
// interpreted as an integer").
inline Py_ssize_t as_size(nb::handle value) {
  const Py_ssize_t result = PyNumber_AsSsize_t(value.ptr(), PyExc_OverflowError);
  if (result == -1 && PyErr_Occurred()) throw nb::python_error();
  return result;
}

// `sequence[index]` (negative positions count from the end).
inline nb::object item(nb::handle sequence, Py_ssize_t index) { return sequence[nb::int_(index)]; }

// `sequence[start:stop]`; None leaves a bound open.
inline nb::object slice(nb::handle sequence, nb::handle start, nb::handle stop) {
  return sequence[nb::slice(start, stop, nb::none())];
}

}  // namespace python_values
