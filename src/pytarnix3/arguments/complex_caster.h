// Complex arguments (the items of an amplitude list) as pytarnix3::Complex. What is accepted
// is what nanobind's own std::complex conversion accepts: an exact complex in either pass of
// overload resolution; with implicit conversion also complex numbers of the kind
// accepted_kinds.h describes (complex subclasses, ints, floats, numpy and sympy numbers,
// anything with __complex__, __float__ or __index__). In signatures the type reads
// "complex". An object that is no complex number is no match, and so is one whose
// __complex__ raises a TypeError; any other exception raised while one is converted reaches
// the caller unchanged, where nanobind's own conversion would drop it and report the
// argument as a mismatch.
#pragma once

#include <nanobind/nanobind.h>

#include <complex>
#include <optional>

#include "accepted_kinds.h"

namespace pytarnix3 {

struct Complex {
  std::complex<double> value;
  operator std::complex<double>() const { return value; }  // NOLINT: items go into complex vectors
};

}  // namespace pytarnix3

namespace nanobind::detail {

template <>
struct type_caster<pytarnix3::Complex> {
  NB_TYPE_CASTER(pytarnix3::Complex, const_name("complex"))

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list*) {
    PyObject* const o = src.ptr();
    if (PyComplex_CheckExact(o)) {
      value.value = {PyComplex_RealAsDouble(o), PyComplex_ImagAsDouble(o)};
      return true;
    }
    if (!(flags & static_cast<Flags>(cast_flags::convert))) return false;
    if (PyFloat_CheckExact(o)) {  // the common item of an amplitude list
      value.value = PyFloat_AS_DOUBLE(o);
      return true;
    }
    if (!pytarnix3::offers_complex(o)) return false;
    const std::optional<std::complex<double>> number = pytarnix3::complex_of(o);
    if (!number) return false;
    value.value = *number;
    return true;
  }
};

}  // namespace nanobind::detail
