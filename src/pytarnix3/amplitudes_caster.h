// The amplitude vector of amplitude_encode together with the precision it was given in.
// A numpy array of float16, float32 or complex64 normalised by numpy is a unit vector only
// to that precision, so the encoder's unit-norm test must know it; every other sequence
// of numbers counts as doubles. A one-dimensional buffer of native floats or complex
// numbers (a numpy array, say) is read directly, as many megabytes a second as memory
// gives; anything else is converted as nanobind converts a sequence of complex numbers,
// so signatures and the errors for unusable input stay nanobind's own.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/complex.h>
#include <nanobind/stl/vector.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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

// The component reader of a buffer format: native double, float or half, real or complex.
struct BufferLayout {
  char component = 0;  // 'd', 'f' or 'e'
  bool complex = false;
};

inline bool read_layout(const char* format, BufferLayout& layout) {
  if (format == nullptr) return false;
  if (*format == '@' || *format == '=') ++format;  // native order; numpy writes none
  if (*format == 'Z') {
    layout.complex = true;
    ++format;
  }
  if ((*format != 'd' && *format != 'f' && *format != 'e') || format[1] != '\0') return false;
  layout.component = *format;
  return true;
}

// IEEE binary16 to double, exactly.
inline double half_to_double(std::uint16_t bits) {
  const int exponent = (bits >> 10) & 0x1f;
  const double fraction = bits & 0x3ff;
  const double magnitude = exponent == 0    ? std::ldexp(fraction, -24)
                           : exponent == 31 ? (fraction == 0 ? std::numeric_limits<double>::infinity()
                                                             : std::numeric_limits<double>::quiet_NaN())
                                            : std::ldexp(fraction + 1024.0, exponent - 25);
  return (bits & 0x8000) ? -magnitude : magnitude;
}

inline double component_at(const char* at, char component) {
  if (component == 'd') {
    double x;
    std::memcpy(&x, at, sizeof x);
    return x;
  }
  if (component == 'f') {
    float x;
    std::memcpy(&x, at, sizeof x);
    return x;
  }
  std::uint16_t bits;
  std::memcpy(&bits, at, sizeof bits);
  return half_to_double(bits);
}

inline Py_ssize_t item_size(const BufferLayout& layout) {
  const Py_ssize_t component = layout.component == 'd' ? 8 : layout.component == 'f' ? 4 : 2;
  return layout.complex ? 2 * component : component;
}

// Reads `src` when it is a one-dimensional buffer of native real or complex floats; false
// (and no error set) for anything else.
inline bool read_float_buffer(PyObject* src, std::vector<tarnix::cplx>& out) {
  if (!PyObject_CheckBuffer(src)) return false;
  Py_buffer view;
  if (PyObject_GetBuffer(src, &view, PyBUF_RECORDS_RO) != 0) {
    PyErr_Clear();
    return false;
  }
  BufferLayout layout;
  const bool readable = view.ndim == 1 && read_layout(view.format, layout) && view.itemsize == item_size(layout);
  if (readable) {
    const Py_ssize_t imaginary_offset = view.itemsize / 2;
    out.resize(static_cast<std::size_t>(view.shape[0]));
    const char* item = static_cast<const char*>(view.buf);
    for (tarnix::cplx& value : out) {
      const double real = component_at(item, layout.component);
      value = tarnix::cplx(real, layout.complex ? component_at(item + imaginary_offset, layout.component) : 0.0);
      item += view.strides[0];
    }
  }
  PyBuffer_Release(&view);
  return readable;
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
    if (!pytarnix3::read_float_buffer(src.ptr(), value.values)) {
      Values values;
      if (!values.from_python(src, flags, cleanup)) return false;
      value.values = std::move(values.value);
    }
    value.epsilon = pytarnix3::machine_epsilon_of(src.ptr());
    return true;
  }
};

}  // namespace nanobind::detail
