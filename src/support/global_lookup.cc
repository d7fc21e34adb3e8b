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

nb::dict builtins_at_load() {
  static auto* snapshot = new nb::dict(nb::steal<nb::dict>(PyDict_Copy(PyEval_GetBuiltins())));
  return *snapshot;
}

}  // namespace support
