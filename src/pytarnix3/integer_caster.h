// Python ints of any size as tarnix::Integer, so that the SDK's own checks refuse a value
// out of range (H(2**31), set_random_seed(-1)) in their words, where a C++ integer type
// would fail nanobind's overload resolution with a list of signatures. What is accepted
// is what nanobind's own int conversion accepts (int and its subclasses such as bool, and
// objects with __index__ such as numpy integers, but no float); in signatures the type
// reads "int". Lists of them are converted from items the conversion holds, since an
// __index__ may change the list (held_items_caster.h).
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <string>

#include "held_items_caster.h"
#include "tarnix/validation.h"

namespace nanobind::detail {

template <>
struct type_caster<tarnix::Integer> {
  NB_TYPE_CASTER(tarnix::Integer, const_name("int"))

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list*) noexcept {
    if (PyLong_CheckExact(src.ptr())) return load(src.ptr());
    if (!(flags & static_cast<Flags>(cast_flags::convert))) return false;
    if (PyLong_Check(src.ptr())) return load(src.ptr());
    if (PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr())) return false;
    PyObject* index = PyNumber_Index(src.ptr());
    if (!index) {
      PyErr_Clear();
      return false;
    }
    const bool loaded = load(index);
    Py_DECREF(index);
    return loaded;
  }

 private:
  bool load(PyObject* number) noexcept {
    int overflow = 0;
    const long long small = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (overflow == 0) {
      if (small == -1 && PyErr_Occurred()) return clear_failure();
      value = tarnix::Integer(small);
      return true;
    }
    if (overflow > 0) {
      const unsigned long long large = PyLong_AsUnsignedLongLong(number);
      if (!PyErr_Occurred()) {
        value = tarnix::Integer::from_unsigned(large);
        return true;
      }
      PyErr_Clear();
    }
    PyObject* text = PyObject_Str(number);
    if (!text) return clear_failure();
    Py_ssize_t size = 0;
    const char* chars = PyUnicode_AsUTF8AndSize(text, &size);
    if (chars) value = tarnix::Integer::beyond_64_bits(overflow < 0, std::string(chars, static_cast<std::size_t>(size)));
    Py_DECREF(text);
    return chars ? true : clear_failure();
  }

  static bool clear_failure() noexcept {
    PyErr_Clear();
    return false;
  }
};

template <>
struct type_caster<std::vector<tarnix::Integer>> : held_items_caster<std::vector<tarnix::Integer>> {};

}  // namespace nanobind::detail
