// The exact-type check for parameters declared list, dict, int or str.
#include "support/exact_type.h"

namespace nb = nanobind;

namespace support {

namespace {

PyTypeObject* builtin_type(Exact declared) {
  switch (declared) {
    case Exact::list: return &PyList_Type;
    case Exact::dict: return &PyDict_Type;
    case Exact::int_: return &PyLong_Type;
    case Exact::str: return &PyUnicode_Type;
    case Exact::any: break;
  }
  return nullptr;
}

}  // namespace

void require_exact(nb::handle value, Exact declared, const char* name, bool none_allowed) {
  PyTypeObject* expected = builtin_type(declared);
  if (!expected || Py_IS_TYPE(value.ptr(), expected)) return;
  if (none_allowed && value.is_none()) return;
  PyErr_Format(PyExc_TypeError, "Argument '%s' has incorrect type (expected %s, got %s)", name,
               expected->tp_name, Py_TYPE(value.ptr())->tp_name);
  throw nb::python_error();
}

}  // namespace support
