// Values written into messages as str() writes them.
#include "support/message.h"

namespace nb = nanobind;

namespace support {

std::string str(nb::handle value) {
  nb::str text = nb::str(value);
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!utf8) throw nb::python_error();
  return std::string(utf8, static_cast<std::size_t>(size));
}

namespace detail {

void append_fragment(std::string& out, nb::handle value) { out += str(value); }

void append_fragment(std::string& out, double value) {
  // float.__str__: the shortest repr that reads back, with ".0" for integral values.
  char* text = PyOS_double_to_string(value, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
  if (!text) throw nb::python_error();
  out += text;
  PyMem_Free(text);
}

void raise_message(PyObject* exception_type, const std::string& message) {
  PyObject* text =
      PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text) {
    PyErr_SetObject(exception_type, text);
    Py_DECREF(text);
  }
  throw nb::python_error();
}

}  // namespace detail

}  // namespace support
