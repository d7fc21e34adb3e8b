// Messages built from fixed fragments and values, each value written as str() writes it,
// and exceptions raised with them.
//
//   support::raise(PyExc_ValueError, "select_max必须在[-1, ", bound, "]范围内，实际传入", v);
//
// Fragments are joined with nothing in between. A fragment may be:
//   - text: const char*, std::string, std::string_view (UTF-8, copied as is);
//   - a Python object (nanobind::handle / object): str(object), so a str is unchanged, an
//     int is decimal of any size, a float as the interpreter prints it ("0.1", "1e-07",
//     "nan"), a type as "<class 'float'>" (pass support::type_of(x) for "the type of x");
//   - a C++ integer: decimal ("True"/"False" for bool);
//   - a C++ double: as Python prints the same float ("1.0", "inf", "1e+16").
#pragma once

#include <nanobind/nanobind.h>

#include <concepts>
#include <string>
#include <string_view>

#include "support/api.h"

namespace support {

// str(value) as UTF-8. Errors of a __str__ method pass through as nanobind::python_error.
SUPPORT_API std::string str(nanobind::handle value);

// The type object of `value`, whose str() is "<class 'NAME'>".
inline nanobind::handle type_of(nanobind::handle value) {
  return nanobind::handle(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())));
}

namespace detail {

SUPPORT_API void append_fragment(std::string& out, nanobind::handle value);
SUPPORT_API void append_fragment(std::string& out, double value);
inline void append_fragment(std::string& out, const char* text) { out += text; }
inline void append_fragment(std::string& out, std::string_view text) { out += text; }
inline void append_fragment(std::string& out, bool value) { out += value ? "True" : "False"; }
template <std::integral T>
  requires(!std::same_as<T, bool>)
void append_fragment(std::string& out, T value) {
  out += std::to_string(value);
}

[[noreturn]] SUPPORT_API void raise_message(PyObject* exception_type, const std::string& message);

}  // namespace detail

// The fragments joined into one UTF-8 string.
template <class... Fragments>
std::string message(const Fragments&... fragments) {
  std::string out;
  (detail::append_fragment(out, fragments), ...);
  return out;
}

// Raises `exception_type` (PyExc_ValueError, PyExc_TypeError, PyExc_Warning, ...) with
// the message joined from `fragments`, by throwing nanobind::python_error. The function
// type of support/function.h hands it to the caller unchanged.
template <class... Fragments>
[[noreturn]] void raise(PyObject* exception_type, const Fragments&... fragments) {
  detail::raise_message(exception_type, message(fragments...));
}

}  // namespace support
