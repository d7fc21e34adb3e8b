// The interpreter's import statements, step by step, with the interpreter's messages.
#include "imports.h"

namespace nb = nanobind;

namespace support {

namespace {

[[noreturn]] void throw_current_error() { throw nb::python_error(); }

// getattr(obj, name) or null when the attribute is missing (other errors raise).
nb::object optional_attribute(nb::handle obj, nb::handle name) {
  PyObject* value = nullptr;
  if (PyObject_GetOptionalAttr(obj.ptr(), name.ptr(), &value) < 0) throw_current_error();
  return nb::steal(value);
}

// The file a module was loaded from (its __file__), or null.
nb::object module_file(nb::handle module) {
  PyObject* file =
      PyModule_Check(module.ptr()) ? PyModule_GetFilenameObject(module.ptr()) : nullptr;
  if (!file || !PyUnicode_Check(file)) {
    PyErr_Clear();
    Py_XDECREF(file);
    return nb::object();
  }
  return nb::steal(file);
}

// Whether the module's import is still running (module.__spec__._initializing).
bool is_initializing(nb::handle module) {
  PyObject* import_info = PyObject_GetAttrString(module.ptr(), "__spec__");
  PyObject* flag = import_info ? PyObject_GetAttrString(import_info, "_initializing") : nullptr;
  const bool initializing = flag && PyObject_IsTrue(flag) == 1;
  Py_XDECREF(flag);
  Py_XDECREF(import_info);
  PyErr_Clear();
  return initializing;
}

[[noreturn]] void raise_cannot_import(nb::handle module, nb::handle name, nb::object module_name) {
  nb::object shown =
      module_name.is_valid() ? module_name : nb::object(nb::str("<unknown module name>"));
  nb::object file = module_file(module);
  nb::object message;
  if (!file.is_valid()) {
    message = nb::steal(PyUnicode_FromFormat("cannot import name %R from %R (unknown location)",
                                             name.ptr(), shown.ptr()));
  } else if (is_initializing(module)) {
    message = nb::steal(PyUnicode_FromFormat(
        "cannot import name %R from partially initialized module %R "
        "(most likely due to a circular import) (%S)",
        name.ptr(), shown.ptr(), file.ptr()));
  } else {
    message = nb::steal(PyUnicode_FromFormat("cannot import name %R from %R (%S)", name.ptr(),
                                             shown.ptr(), file.ptr()));
  }
  if (!message.is_valid()) throw_current_error();
  nb::object error = nb::handle(PyExc_ImportError)(
      message, nb::arg("name") = module_name.is_valid() ? nb::handle(module_name) : nb::none(),
      nb::arg("path") = file.is_valid() ? nb::handle(file) : nb::none(),
      nb::arg("name_from") = name);
  PyErr_SetObject(PyExc_ImportError, error.ptr());
  throw_current_error();
}

}  // namespace

nb::object import_name(const char* dotted, nb::dict globals, nb::handle fromlist) {
  int level = 0;
  while (dotted[level] == '.') ++level;
  nb::object import = nb::module_::import_("builtins").attr("__import__");
  return import(nb::str(dotted + level), globals, globals, fromlist, level);
}

nb::object import_from_attribute(nb::handle module, nb::handle name) {
  if (nb::object value = optional_attribute(module, name); value.is_valid()) return value;
  // A submodule whose import is still running (a circular relative import) is only in
  // sys.modules yet.
  nb::object module_name = optional_attribute(module, nb::str("__name__"));
  if (module_name.is_valid() && PyUnicode_Check(module_name.ptr())) {
    nb::object full = nb::steal(PyUnicode_FromFormat("%U.%U", module_name.ptr(), name.ptr()));
    if (!full.is_valid()) throw_current_error();
    PyObject* found = PyImport_GetModule(full.ptr());
    if (found) return nb::steal(found);
    if (PyErr_Occurred()) throw_current_error();
  } else {
    module_name = nb::object();
  }
  raise_cannot_import(module, name, module_name);
}

nb::list import_all_from(nb::handle module, nb::dict globals) {
  nb::list bound;
  nb::object names = optional_attribute(module, nb::str("__all__"));
  const bool public_only = !names.is_valid();
  if (public_only) {
    nb::object dict = optional_attribute(module, nb::str("__dict__"));
    if (!dict.is_valid()) {
      PyErr_SetString(PyExc_ImportError, "from-import-* object has no __dict__ and no __all__");
      throw_current_error();
    }
    names = nb::steal(PyMapping_Keys(dict.ptr()));
    if (!names.is_valid()) throw_current_error();
  }
  for (Py_ssize_t i = 0;; ++i) {
    nb::object name = nb::steal(PySequence_GetItem(names.ptr(), i));
    if (!name.is_valid()) {
      if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw_current_error();
      PyErr_Clear();
      return bound;
    }
    if (!PyUnicode_Check(name.ptr())) {
      nb::object module_name = nb::steal(PyObject_GetAttrString(module.ptr(), "__name__"));
      if (!module_name.is_valid()) throw_current_error();
      PyErr_Format(PyExc_TypeError, "%s in %U.%s must be str, not %.100s",
                   public_only ? "Key" : "Item", module_name.ptr(),
                   public_only ? "__dict__" : "__all__", Py_TYPE(name.ptr())->tp_name);
      throw_current_error();
    }
    if (public_only && PyUnicode_GET_LENGTH(name.ptr()) > 0 &&
        PyUnicode_READ_CHAR(name.ptr(), 0) == '_') {
      continue;
    }
    nb::object value = nb::steal(PyObject_GetAttr(module.ptr(), name.ptr()));
    if (!value.is_valid() || PyDict_SetItem(globals.ptr(), name.ptr(), value.ptr()) < 0) {
      throw_current_error();
    }
    bound.append(name);
  }
}

}  // namespace support
