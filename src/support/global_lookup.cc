// Name lookup as a Python function's global lookup does it.
#include "global_lookup.h"

namespace nb = nanobind;

namespace support {

namespace {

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
  if (nb::object value = dict_entry(globals.ptr(), key.ptr()); value.is_valid()) return value;
  if (nb::object value = dict_entry(PyEval_GetBuiltins(), key.ptr()); value.is_valid()) return value;
  raise_name_error(key);
}

nb::object dict_entry(PyObject* dict, PyObject* key) {
  PyObject* value = nullptr;
  if (dict && PyDict_GetItemRef(dict, key, &value) < 0) throw nb::python_error();
  return nb::steal(value);
}

void remember_original_builtins() {
  if (original_builtins) return;
  original_builtins = PyDict_Copy(PyEval_GetBuiltins());
  if (!original_builtins) throw nb::python_error();
}

bool is_original_global(nb::handle globals, nb::handle originals, nb::handle name) {
  // Each entry is held while the next is looked up: a key of the user's in one of these
  // dicts may run Python code when it is compared, which may free what was found.
  const nb::object bound = dict_entry(globals.ptr(), name.ptr());
  if (const nb::object original = dict_entry(originals.ptr(), name.ptr()); original.is_valid()) {
    return bound.is(original);
  }
  if (bound.is_valid() || !original_builtins) return false;
  const nb::object builtin = dict_entry(PyEval_GetBuiltins(), name.ptr());
  return builtin.is_valid() && builtin.is(dict_entry(original_builtins, name.ptr()));
}

}  // namespace support
