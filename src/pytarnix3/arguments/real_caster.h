// Real arguments (gate angles) as pytarnix3::Real, a double. What is accepted is what
// nanobind's own double conversion accepts: an exact float in either pass of overload
// resolution; with implicit conversion also reals of the kind accepted_kinds.h describes
// (ints, float subclasses, numpy numbers, anything with __float__ or __index__). In
// signatures the type reads "float". An object that is no real is no match, and so is one
// whose __float__ raises a TypeError; any other exception raised while one is converted
// reaches the caller unchanged, where nanobind's own conversion would drop it and report the
// argument as a mismatch.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>

#include "accepted_kinds.h"

namespace pytarnix3 {

struct Real {
  double value = 0.0;
  operator double() const { return value; }  // NOLINT: bindings pass it on as the double it is
};

}  // namespace pytarnix3

namespace nanobind::detail {

template <>
struct type_caster<pytarnix3::Real> {
  NB_TYPE_CASTER(pytarnix3::Real, const_name("float"))

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list*) {
    PyObject* const o = src.ptr();
    if (PyFloat_CheckExact(o)) {
      value.value = PyFloat_AS_DOUBLE(o);
      return true;
    }
    if (!(flags & static_cast<Flags>(cast_flags::convert)) || !pytarnix3::offers_real(o)) return false;
    const std::optional<double> real = pytarnix3::real_of(o);
    if (!real) return false;
    value.value = *real;
    return true;
  }
};

}  // namespace nanobind::detail
