// The amplitude vector of amplitude_encode together with the precision it was given in.
// A buffer of float16, float32 or complex64 (a numpy array, a memoryview of one, an
// array.array('f')) normalised in that precision is a unit vector only to that precision,
// so the encoder's unit-norm test must know it; every other sequence of numbers, a list of
// numpy scalars included, counts as doubles. A one-dimensional buffer of native floats or
// complex numbers is read directly, as many megabytes a second as memory gives; anything
// else is converted as a sequence of complex numbers (complex_caster.h; a list from a tuple
// of its items: an element's __complex__ may change the list, held_items_caster.h), so
// signatures and the errors for unusable input stay nanobind's own; what an element's own
// __complex__ or the sequence's iteration raises is read by the rule of accepted_kinds.h.
#pragma once

#include <nanobind/nanobind.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "complex_caster.h"
#include "held_items_caster.h"
#include "tarnix/circuit.h"
#include "tarnix/memory_limits.h"

namespace pytarnix3 {

struct Amplitudes {
  std::vector<tarnix::cplx> values;
  double epsilon = std::numeric_limits<double>::epsilon();  // machine epsilon of what was given
};

// The machine epsilon of the components of a buffer format: half ('e') and single ('f')
// precision, real or complex ('Z'), in any byte order, have their own; anything else is
// read as doubles.
inline double machine_epsilon_of(const char* format) noexcept {
  if (format == nullptr) return std::numeric_limits<double>::epsilon();
  if (*format != '\0' && std::strchr("@=<>!", *format) != nullptr) ++format;
  if (*format == 'Z') ++format;
  if (format[0] == 'e' && format[1] == '\0') return 0x1p-10;
  if (format[0] == 'f' && format[1] == '\0') return 0x1p-23;
  return std::numeric_limits<double>::epsilon();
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

// A buffer exported by an object, given back on every path out (an allocation that fails
// while the values are read throws).
class ExportedBuffer {
 public:
  ExportedBuffer() = default;
  ExportedBuffer(const ExportedBuffer&) = delete;
  ExportedBuffer& operator=(const ExportedBuffer&) = delete;
  ~ExportedBuffer() {
    if (exported_) PyBuffer_Release(&view_);
  }

  // False (and no error set) when `src` exports none: an export refused with TypeError,
  // ValueError or BufferError only says "no buffer here" (numpy refuses some dtypes with a
  // ValueError), and the values are read as a sequence. Anything else the export raises
  // (MemoryError, RecursionError, KeyboardInterrupt, an error of a __buffer__ of the user's)
  // reaches the caller, as every other argument's own exception does.
  bool export_from(PyObject* src) {
    exported_ = PyObject_GetBuffer(src, &view_, PyBUF_RECORDS_RO) == 0;
    if (!exported_) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError) &&
          !PyErr_ExceptionMatches(PyExc_BufferError)) {
        throw nanobind::python_error();
      }
      PyErr_Clear();
    }
    return exported_;
  }
  const Py_buffer& view() const { return view_; }

 private:
  Py_buffer view_{};
  bool exported_ = false;
};

// Takes the precision of `src` from its format when it is a buffer, and reads its values
// when it is a one-dimensional buffer of native real or complex floats; false (and no
// error set) when the values are left unread.
inline bool read_float_buffer(PyObject* src, Amplitudes& out) {
  if (!PyObject_CheckBuffer(src)) return false;
  ExportedBuffer buffer;
  if (!buffer.export_from(src)) return false;
  const Py_buffer& view = buffer.view();
  out.epsilon = machine_epsilon_of(view.format);
  BufferLayout layout;
  if (view.ndim != 1 || !read_layout(view.format, layout) || view.itemsize != item_size(layout)) return false;
  const Py_ssize_t imaginary_offset = view.itemsize / 2;
  const auto count = static_cast<std::size_t>(view.shape[0]);
  out.values = tarnix::allocated<tarnix::cplx>(count, [count] {
    return "the " + std::to_string(count) + " amplitudes read from the buffer";
  });
  const char* item = static_cast<const char*>(view.buf);
  for (tarnix::cplx& value : out.values) {
    const double real = component_at(item, layout.component);
    value = tarnix::cplx(real, layout.complex ? component_at(item + imaginary_offset, layout.component) : 0.0);
    item += view.strides[0];
  }
  return true;
}

}  // namespace pytarnix3

namespace nanobind::detail {

template <>
struct type_caster<pytarnix3::Amplitudes> {
  using Values = held_items_caster<std::vector<tarnix::cplx>, pytarnix3::Complex>;
  NB_TYPE_CASTER(pytarnix3::Amplitudes, Values::Name)

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list* cleanup) {
    value.epsilon = std::numeric_limits<double>::epsilon();
    if (!pytarnix3::read_float_buffer(src.ptr(), value)) {
      Values values;
      if (!values.from_python(src, flags, cleanup)) return false;
      value.values = std::move(values.value);
    }
    return true;
  }
};

}  // namespace nanobind::detail
