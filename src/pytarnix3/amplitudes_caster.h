// The amplitude vector of amplitude_encode together with the precision it was given in.
// A numpy array of float16, float32 or complex64 normalised by numpy is a unit vector only
// to that precision, so the encoder's unit-norm test must know it; every other sequence
// of numbers counts as doubles. Converted as nanobind converts a sequence of complex
// numbers, so signatures and the errors for unusable input stay nanobind's own.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/complex.h>
#include <nanobind/stl/vector.h>

#include <limits>
#include <vector>

#include "tarnix/circuit.h"

namespace pytarnix3 {

struct Amplitudes {
  std::vector<tarnix::cplx> values;
  double epsilon = std::numeric_limits<double>::epsilon();  // machine epsilon of what was given
};

// The machine epsilon of the components of a numpy array's dtype: float16 and float32
// (complex64 holds float32 pairs) have their own, anything else is read as doubles. Needs
// no import: an object can only be an ndarray once numpy is loaded.
inline double machine_epsilon_of(PyObject* src) noexcept {
  double epsilon = std::numeric_limits<double>::epsilon();
  PyObject* numpy = PyDict_GetItemString(PyImport_GetModuleDict(), "numpy");  // borrowed
  PyObject* ndarray = numpy ? PyObject_GetAttrString(numpy, "ndarray") : nullptr;
  PyObject* dtype = ndarray && PyObject_IsInstance(src, ndarray) == 1 ? PyObject_GetAttrString(src, "dtype") : nullptr;
  PyObject* kind = dtype ? PyObject_GetAttrString(dtype, "kind") : nullptr;
  PyObject* itemsize = dtype ? PyObject_GetAttrString(dtype, "itemsize") : nullptr;
  if (kind && itemsize && PyUnicode_Check(kind) && PyLong_Check(itemsize)) {
    const long size = PyLong_AsLong(itemsize);
    const long component = PyUnicode_CompareWithASCIIString(kind, "c") == 0 ? size / 2
                           : PyUnicode_CompareWithASCIIString(kind, "f") == 0 ? size
                                                                               : 0;
    if (component == 2) epsilon = 0x1p-10;
    if (component == 4) epsilon = 0x1p-23;
  }
  Py_XDECREF(itemsize);
  Py_XDECREF(kind);
  Py_XDECREF(dtype);
  Py_XDECREF(ndarray);
  PyErr_Clear();  // anything unreadable counts as doubles
  return epsilon;
}

}  // namespace pytarnix3

namespace nanobind::detail {

template <>
struct type_caster<pytarnix3::Amplitudes> {
  using Values = make_caster<std::vector<tarnix::cplx>>;
  NB_TYPE_CASTER(pytarnix3::Amplitudes, Values::Name)

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list* cleanup) noexcept {
    Values values;
    if (!values.from_python(src, flags, cleanup)) return false;
    value.values = std::move(values.value);
    value.epsilon = pytarnix3::machine_epsilon_of(src.ptr());
    return true;
  }
};

}  // namespace nanobind::detail
