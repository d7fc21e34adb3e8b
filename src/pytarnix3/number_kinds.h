// Which Python objects are numbers of a kind, and their values, as the interpreter's own
// conversions take them: an integer is an int or has __index__ (as range() takes it), a
// real also has __float__ (as the math functions take it), a complex also has __complex__
// (as complex() takes it). Whether an object is of a kind is decided from its type's slots
// and special methods, without calling anything, so that an object of another kind can be
// passed over quietly (the next overload is tried, or NotImplemented returned). Converting
// an object of the kind calls its own method: whatever that raises (ValueError, SystemExit,
// KeyboardInterrupt, a TypeError of its own, "__index__ returned non-int") is thrown as
// nb::python_error, so that it reaches the caller unchanged, as it does from range().
#pragma once

#include <nanobind/nanobind.h>

#include <complex>

namespace pytarnix3 {

inline bool offers_integer(PyObject* o) noexcept { return PyIndex_Check(o); }

inline bool offers_real(PyObject* o) noexcept {
  const PyNumberMethods* number = Py_TYPE(o)->tp_as_number;
  return number != nullptr && (number->nb_float != nullptr || number->nb_index != nullptr);
}

// Whether the class of `o` or one of its bases defines __complex__, read from the class
// dictionaries along the method resolution order, as the interpreter looks a special
// method up (no attribute hook of a metaclass runs).
inline bool defines_complex(PyObject* o) noexcept {
  static PyObject* const name = PyUnicode_InternFromString("__complex__");
  PyObject* const mro = Py_TYPE(o)->tp_mro;
  if (name == nullptr || mro == nullptr) return false;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
    PyObject* const dict = PyType_GetDict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i)));
    const int found = dict ? PyDict_Contains(dict, name) : 0;  // a str key: no Python code runs
    Py_XDECREF(dict);
    if (found == 1) return true;
  }
  return false;
}

inline bool offers_complex(PyObject* o) noexcept {
  return PyComplex_Check(o) || offers_real(o) || defines_complex(o);
}

// The int that `o` stands for: `o` itself for an int, else what its __index__ returns.
inline nanobind::object integer_of(PyObject* o) {
  PyObject* const integer = PyNumber_Index(o);
  if (integer == nullptr) throw nanobind::python_error();
  return nanobind::steal(integer);
}

// Callers read an exact float themselves, before asking whether `o` is a real at all.
inline double real_of(PyObject* o) {
  // An int is read as its __float__ reads it, without the call through the slot.
  const double real = PyLong_CheckExact(o) ? PyLong_AsDouble(o) : PyFloat_AsDouble(o);
  if (real == -1.0 && PyErr_Occurred()) throw nanobind::python_error();
  return real;
}

inline std::complex<double> complex_of(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  const Py_complex c = PyComplex_AsCComplex(o);
  if (c.real == -1.0 && PyErr_Occurred()) throw nanobind::python_error();
  return {c.real, c.imag};
}

}  // namespace pytarnix3
