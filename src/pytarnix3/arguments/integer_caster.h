// Python ints of any size as tarnix::Integer, so that the SDK's own checks refuse a value
// out of range (H(2**31), set_random_seed(-1)) in their words, where a C++ integer type
// would fail nanobind's overload resolution with a list of signatures. What is accepted is
// what nanobind's own int conversion accepts: an exact int in either pass of overload
// resolution (beyond 64 bits in the pass with implicit conversion only, as its digits may
// be written by Python code); with implicit conversion also int subclasses such as bool and integers of the
// kind accepted_kinds.h describes (numpy integers, anything with __index__), but no float. In
// signatures the type reads "int". An object that is no integer is no match, and so is one
// whose __index__ raises a TypeError; any other exception raised while one is converted
// reaches the caller unchanged.
// Lists of them, and None-or-lists, are read in place only where no Python code runs, since
// an __index__ may change the list (held_items_caster.h, optional_argument_caster.h).
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <string>
#include <vector>

#include "accepted_kinds.h"
#include "held_items_caster.h"
#include "optional_argument_caster.h"
#include "tarnix/validation.h"

namespace nanobind::detail {

template <>
struct type_caster<tarnix::Integer> {
  NB_TYPE_CASTER(tarnix::Integer, const_name("int"))

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list*) {
    PyObject* const o = src.ptr();
    const bool convert = flags & static_cast<Flags>(cast_flags::convert);
    if (PyLong_CheckExact(o)) return load(o, convert);
    if (!convert) return false;
    if (PyLong_Check(o)) return load(o, convert);
    if (PyFloat_Check(o) || !pytarnix3::offers_integer(o)) return false;
    const object integer = pytarnix3::integer_of(o);
    return integer.is_valid() && load(integer.ptr(), convert);
  }

 private:
  bool load(PyObject* number, bool convert) {
    int overflow = 0;
    const long long small = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (overflow == 0) {
      value = tarnix::Integer(small);
      return true;
    }
    return load_large(number, overflow < 0, convert);
  }

  // An int beyond the signed 64-bit range, out of line so that the common case stays small:
  // its magnitude when that fits 64 bits, else its decimal text (int's own, which a subclass
  // cannot change), kept for the messages that refuse the value, or, where it has more
  // digits than the interpreter converts to text (sys.get_int_max_str_digits()), its size.
  // The interpreter writes the digits of a long int in Python code of its own (_pylong),
  // where signal handlers and other threads run too: that is left to the pass with implicit
  // conversion, so that the pass without runs no Python code (a list is read in place there,
  // held_items_caster.h), and false is returned there.
  NB_NOINLINE bool load_large(PyObject* number, bool negative, bool convert) {
    if (!negative) {
      const unsigned long long large = PyLong_AsUnsignedLongLong(number);
      if (!PyErr_Occurred()) {
        value = tarnix::Integer::from_unsigned(large);
        return true;
      }
      PyErr_Clear();  // beyond 64 bits: named by its text below
    }
    if (!convert) return false;
    const object text = steal(PyLong_Type.tp_repr(number));
    if (text.is_valid()) {
      value = tarnix::Integer::beyond_64_bits(negative, utf8(text.ptr()));
      return true;
    }
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw python_error();
    PyErr_Clear();
    value = tarnix::Integer::of_bits(negative, bit_length(number));
    return true;
  }

  static std::string utf8(PyObject* text) {
    Py_ssize_t size = 0;
    const char* const chars = PyUnicode_AsUTF8AndSize(text, &size);
    if (chars == nullptr) throw python_error();
    return std::string(chars, static_cast<std::size_t>(size));
  }

  // int.bit_length itself, which a subclass of int cannot change.
  static std::size_t bit_length(PyObject* number) {
    const object bits = steal(PyObject_CallMethod(reinterpret_cast<PyObject*>(&PyLong_Type), "bit_length", "O", number));
    if (!bits.is_valid()) throw python_error();
    const std::size_t count = PyLong_AsSize_t(bits.ptr());
    if (count == static_cast<std::size_t>(-1) && PyErr_Occurred()) throw python_error();
    return count;
  }
};

template <>
struct type_caster<std::vector<tarnix::Integer>> : held_items_caster<std::vector<tarnix::Integer>> {};

template <>
struct type_caster<std::optional<std::vector<tarnix::Integer>>>
    : optional_argument_caster<std::vector<tarnix::Integer>> {};

}  // namespace nanobind::detail
