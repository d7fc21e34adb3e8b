// How an argument is read, the one rule of every converter in this folder.
//
// Which Python objects are numbers of a kind, as the interpreter's own conversions take
// them: an integer is an int or has __index__ (as range() takes it), a real also has
// __float__ (as the math functions take it), a complex also has __complex__ (as complex()
// takes it). Whether an object offers a kind is decided from its type's slots and special
// methods, without calling anything, so that an object of another kind is passed over
// quietly (the next overload is tried, or NotImplemented returned).
//
// Converting an object that offers the kind calls its own method, and a sequence argument
// is read by iterating it. What those raise is read as Python's operators read it: a
// TypeError means the object is not a value of that kind after all (a numpy array's
// __index__, a symbol without a value), so the argument is no match; anything else
// (ValueError, OverflowError, KeyboardInterrupt, SystemExit, RecursionError, MemoryError)
// is thrown as nb::python_error and reaches the caller unchanged, as it does from range().
#pragma once

#include <nanobind/nanobind.h>

#include <complex>
#include <optional>

namespace pytarnix3 {

// Called where a conversion of the argument's own failed: a TypeError is cleared (the
// argument is no match), any other exception is thrown to the caller.
inline void pass_over_type_error() {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nanobind::python_error();
  PyErr_Clear();
}

inline bool offers_integer(PyObject* o) noexcept { return PyIndex_Check(o); }

inline bool offers_real(PyObject* o) noexcept {
  const PyNumberMethods* number = Py_TYPE(o)->tp_as_number;
  return number != nullptr && (number->nb_float != nullptr || number->nb_index != nullptr);
}

// Whether the class of `o` or one of its bases defines __complex__, read from the class
// dictionaries along the method resolution order, as the interpreter looks a special
// method up (no attribute hook of a metaclass runs). A key of a class dictionary may hash
// as "__complex__" and fail to compare; the interpreter's lookup then finds nothing, and so
// does this one. That key's __eq__ runs Python code, which may give the class new bases and
// so free the order being walked: it is held for the walk, as the interpreter holds it.
inline bool defines_complex(PyObject* o) noexcept {
  static PyObject* const name = PyUnicode_InternFromString("__complex__");
  if (name == nullptr) {
    PyErr_Clear();  // no memory for the name, at the first call: nothing is looked up
    return false;
  }
  PyObject* const order = Py_TYPE(o)->tp_mro;
  if (order == nullptr) return false;
  const nanobind::object mro = nanobind::borrow(order);
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(order); ++i) {
    PyObject* const dict = PyType_GetDict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(order, i)));
    const int found = dict ? PyDict_Contains(dict, name) : 0;
    Py_XDECREF(dict);
    if (found < 0) {
      PyErr_Clear();
      return false;
    }
    if (found == 1) return true;
  }
  return false;
}

inline bool offers_complex(PyObject* o) noexcept {
  return PyComplex_Check(o) || offers_real(o) || defines_complex(o);
}

// The int that `o` stands for: `o` itself for an int, else what its __index__ returns; no
// object where that raises a TypeError.
inline nanobind::object integer_of(PyObject* o) {
  PyObject* const integer = PyNumber_Index(o);
  if (integer == nullptr) pass_over_type_error();
  return nanobind::steal(integer);
}

// Callers read an exact float themselves, before asking whether `o` is a real at all.
inline std::optional<double> real_of(PyObject* o) {
  // An int is read as its __float__ reads it, without the call through the slot.
  const double real = PyLong_CheckExact(o) ? PyLong_AsDouble(o) : PyFloat_AsDouble(o);
  if (real == -1.0 && PyErr_Occurred()) {
    pass_over_type_error();
    return std::nullopt;
  }
  return real;
}

inline std::optional<std::complex<double>> complex_of(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  const Py_complex c = PyComplex_AsCComplex(o);
  if (c.real == -1.0 && PyErr_Occurred()) {
    pass_over_type_error();
    return std::nullopt;
  }
  return std::complex<double>(c.real, c.imag);
}

// The items of a sequence argument as a tuple, read as nanobind reads a sequence (a tuple
// as it is, a list copied, str and bytes no sequence of items, anything else that passes
// PySequence_Check iterated, where an IndexError from __getitem__ ends the items); no
// object where `o` is no sequence or its iteration raises a TypeError.
inline nanobind::object items_of(PyObject* o) {
  if (PyTuple_CheckExact(o)) return nanobind::borrow(o);
  if (PyUnicode_CheckExact(o) || PyBytes_CheckExact(o) || !PySequence_Check(o)) return {};
  PyObject* const items = PySequence_Tuple(o);
  if (items == nullptr) pass_over_type_error();
  return nanobind::steal(items);
}

}  // namespace pytarnix3
