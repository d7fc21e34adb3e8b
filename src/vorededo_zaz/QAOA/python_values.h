// Helpers of the QAOA package's modules (welbrin, ostrapel, qaoa) that read Python values
// with the interpreter's own semantics: truth values, integer counts, indexing and slicing
// of any sequence.
#pragma once

#include <nanobind/nanobind.h>

namespace python_values {

namespace nb = nanobind;

// `if value:` of the interpreter.
inline bool truthy(nb::handle value) { return static_cast<bool>(nb::bool_(value)); }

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
