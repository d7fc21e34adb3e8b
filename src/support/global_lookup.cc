// Name lookup as a Python function's global lookup does it.
#include "global_lookup.h"

namespace nb = nanobind;

namespace support {

namespace {

// dict[key], or null when the key is missing.
nb::object find(PyObject* dict, PyObject* key) {
  PyObject* value = nullptr;
  if (dict && PyDict_GetItemRef(dict, key, &value) < 0) throw nb::python_error();
  return nb::steal(value);
}

PyObject* original_builtins = nullptr;  // a copy of the builtins' dict, kept for the process

[[noreturn]] void raise_name_error(const nb::str& name) {
  PyErr_Format(PyExc_NameError, "name '%U' is not defined", name.ptr());
  PyObject* error = PyErr_GetRaisedException();
  PyObject_SetAttrString(error, "name", name.ptr());  // as the interpreter sets it
  PyErr_SetRaisedException(error);
  throw nb::python_error();
}

}  // namespace

nb::object lookup_global(nb::handle globals, const char* name) {
  nb::str key(name);
  if (nb::object value = find(globals.ptr(), key.ptr()); value.is_valid()) return value;
  if (nb::object value = find(PyEval_GetBuiltins(), key.ptr()); value.is_valid()) return value;
  raise_name_error(key);
}

PyObject* dict_entry(PyObject* dict, PyObject* key) {
  PyObject* value = nullptr;
  if (PyDict_GetItemRef(dict, key, &value) < 0) throw nb::python_error();
  Py_XDECREF(value);  // the dict keeps it alive
  return value;
}

void remember_original_builtins() {
  if (original_builtins) return;
  original_builtins = PyDict_Copy(PyEval_GetBuiltins());
  if (!original_builtins) throw nb::python_error();
}

bool is_original_global(nb::handle globals, nb::handle originals, nb::handle name) {
  PyObject* bound = dict_entry(globals.ptr(), name.ptr());
  if (PyObject* original = dict_entry(originals.ptr(), name.ptr())) return bound == original;
  if (bound || !original_builtins) return false;
  PyObject* builtin = dict_entry(PyEval_GetBuiltins(), name.ptr());
  return builtin && builtin == dict_entry(original_builtins, name.ptr());
}

}  // namespace support
