// The Python operations of support/python.h that are more than one C API call.
#include "support/python.h"

#include <nanobind/stl/string.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "support/message.h"

namespace support::py {

bool is_static_type_named(PyObject* value, const char* name) {
  // A class statement or type() makes a heap type, whose name may be any text: only numpy's
  // own types, made in C, are static.
  PyTypeObject* const type = Py_TYPE(value);
  return !PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) && std::strcmp(type->tp_name, name) == 0;
}

namespace {

// A buffer format of native-order doubles, as numpy and memoryview write it.
bool is_native_float64(const char* format) {
  if (format == nullptr) return false;
  if (*format == '@' || *format == '=') ++format;
  return std::strcmp(format, "d") == 0;
}

}  // namespace

bool is_numpy_float64(nb::handle value) {
  return PyFloat_Check(value.ptr()) && is_static_type_named(value.ptr(), "numpy.float64");
}

namespace {

// numpy.integer, once numpy is loaded (null before); kept from the first look, as numpy's
// types live as long as the process. Read under the GIL.
PyTypeObject* numpy_integer_type() {
  static PyTypeObject* integer = nullptr;
  if (integer != nullptr) return integer;
  // Held while its attribute is read: a module object of the user's (a lazy importer's
  // proxy) may replace its own sys.modules entry in its __getattr__.
  PyObject* module = nullptr;
  if (PyDict_GetItemStringRef(PyImport_GetModuleDict(), "numpy", &module) < 0) PyErr_Clear();
  if (module == nullptr) return nullptr;
  const nb::object numpy = nb::steal(module);
  PyObject* found = PyObject_GetAttrString(numpy.ptr(), "integer");
  if (found == nullptr || !PyType_Check(found)) {
    Py_XDECREF(found);
    PyErr_Clear();
    return nullptr;
  }
  integer = reinterpret_cast<PyTypeObject*>(found);  // the reference is kept
  return integer;
}

// One of numpy's own integer scalars (int64, uint8, ...), not a subclass a user defined:
// an instance of numpy.integer whose type numpy itself made. False while numpy is not
// loaded, as no such object can exist then.
bool is_numpy_integer(PyObject* v) {
  if (PyType_HasFeature(Py_TYPE(v), Py_TPFLAGS_HEAPTYPE)) return false;
  PyTypeObject* integer = numpy_integer_type();
  return integer != nullptr && PyObject_TypeCheck(v, integer);
}

}  // namespace

bool is_plain_integer(nb::handle value) {
  PyObject* v = value.ptr();
  return PyLong_CheckExact(v) || PyBool_Check(v) || is_numpy_integer(v);
}

std::optional<long long> plain_integer_in(nb::handle value, long long low, long long high) {
  if (!is_plain_integer(value)) return std::nullopt;
  nb::object index = checked(PyNumber_Index(value.ptr()));
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || v < low || v > high) return std::nullopt;
  return v;
}

std::optional<double> float_operand(nb::handle value) {
  PyObject* v = value.ptr();
  if (PyFloat_CheckExact(v) || is_numpy_float64(value)) return PyFloat_AsDouble(v);
  if (PyLong_CheckExact(v) || PyBool_Check(v)) {
    const double d = PyLong_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();  // too large: the caller takes the interpreter's way, which reports it
      return std::nullopt;
    }
    return d;
  }
  return std::nullopt;
}

std::optional<long long> exact_int_in(nb::handle value, long long low, long long high) {
  if (!PyLong_CheckExact(value.ptr())) return std::nullopt;
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0 || v < low || v > high) return std::nullopt;
  return v;
}

std::optional<Py_ssize_t> list_position(nb::handle value, std::size_t size) {
  if (!PyIndex_Check(value.ptr())) return std::nullopt;
  // Clamped rather than refused beyond Py_ssize_t: such an index is out of range anyway.
  Py_ssize_t position = PyNumber_AsSsize_t(value.ptr(), nullptr);
  if (position == -1 && PyErr_Occurred()) throw nb::python_error();
  const auto length = static_cast<Py_ssize_t>(size);
  if (position < 0) position += length;
  if (position < 0 || position >= length) return std::nullopt;
  return position;
}

nb::tuple unpack_tuple(nb::handle value, std::size_t count) {
  PyObject* items = PySequence_Tuple(value.ptr());
  if (!items) {
    if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value.ptr())->tp_iter == nullptr &&
        !PySequence_Check(value.ptr())) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(value.ptr())->tp_name);
    }
    throw nb::python_error();
  }
  nb::tuple values = nb::steal<nb::tuple>(items);
  const std::size_t got = static_cast<std::size_t>(PyTuple_GET_SIZE(items));
  if (got < count) raise(PyExc_ValueError, "not enough values to unpack (expected ", count, ", got ", got, ")");
  if (got > count) raise(PyExc_ValueError, "too many values to unpack (expected ", count, ")");
  return values;
}

nb::tuple star_args(nb::handle args) {
  if (PyTuple_CheckExact(args.ptr())) return nb::borrow<nb::tuple>(args);
  PyObject* items = PySequence_Tuple(args.ptr());
  if (items) return nb::steal<nb::tuple>(items);
  PyTypeObject* type = Py_TYPE(args.ptr());
  if (PyErr_ExceptionMatches(PyExc_TypeError) && type->tp_iter == nullptr && !PySequence_Check(args.ptr())) {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "Value after * must be an iterable, not %.200s", type->tp_name);
  }
  throw nb::python_error();
}

namespace {

// How the interpreter names a function in its call errors: "module.qualname()", or
// "qualname()" for builtins, or str(func) for an object without a qualified name.
std::string function_text(nb::handle func) {
  if (!nb::hasattr(func, "__qualname__")) return support::str(func);
  nb::object qualname = nb::getattr(func, "__qualname__");
  nb::object module = nb::getattr(func, "__module__", nb::none());
  if (!module.is_none() && module.not_equal(nb::str("builtins"))) return message(module, ".", qualname, "()");
  return message(qualname, "()");
}

// The entries that `**extra` passes, in a dict of our own, read as the interpreter reads a
// mapping there (a dict, or anything with keys() and [], else "argument after ** must be a
// mapping").
nb::dict keyword_entries(nb::handle func, nb::handle extra) {
  nb::dict entries;
  if (PyDict_Merge(entries.ptr(), extra.ptr(), 1) < 0) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
    PyErr_Clear();
    raise(PyExc_TypeError, function_text(func), " argument after ** must be a mapping, not ",
          Py_TYPE(extra.ptr())->tp_name);
  }
  return entries;
}

}  // namespace

nb::object call_with_extra_keywords(nb::handle func, nb::handle args, nb::dict keywords, nb::handle extra) {
  // A key's __hash__ and __eq__ run while it is looked up: each entry is held for it.
  for (const auto& [key, value] : dict_entries(keyword_entries(func, extra))) {
    if (keywords.contains(key)) {
      raise(PyExc_TypeError, function_text(func), " got multiple values for keyword argument '", key, "'");
    }
    keywords[key] = value;
  }
  return checked(PyObject_Call(func.ptr(), args.ptr(), keywords.ptr()));
}

ArrayView::ArrayView(nb::handle array, bool writable) {
  if (!PyObject_CheckBuffer(array.ptr()) || !is_static_type_named(array.ptr(), "numpy.ndarray")) return;
  const int flags = PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
  if (PyObject_GetBuffer(array.ptr(), &view_, flags) != 0) {
    PyErr_Clear();
    return;
  }
  valid_ = view_.ndim == 1 && view_.itemsize == 8;
  if (!valid_) PyBuffer_Release(&view_);
}

ArrayView::~ArrayView() {
  if (valid_) PyBuffer_Release(&view_);
}

bool ArrayView::is_float64() const { return valid_ && is_native_float64(view_.format); }
bool ArrayView::is_int64() const {
  return valid_ && (std::strcmp(view_.format, "l") == 0 || std::strcmp(view_.format, "q") == 0);
}

MatrixView::MatrixView(nb::handle array, std::size_t rows, std::size_t cols) {
  if (!is_static_type_named(array.ptr(), "numpy.ndarray")) return;
  if (PyObject_GetBuffer(array.ptr(), &view_, PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE | PyBUF_FORMAT) != 0) {
    PyErr_Clear();  // not C-contiguous or not writable: not a matrix to write in place
    return;
  }
  held_ = true;
  valid_ = view_.ndim == 2 && view_.itemsize == 8 && is_native_float64(view_.format) &&
           static_cast<std::size_t>(view_.shape[0]) == rows && static_cast<std::size_t>(view_.shape[1]) == cols;
}

MatrixView::~MatrixView() {
  if (held_) PyBuffer_Release(&view_);
}

namespace {

// The largest integer below which every integer is a double.
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53

// The elements of np.ascontiguousarray(array, dtype) as doubles; nullopt when an integer
// would round.
std::optional<std::vector<double>> contiguous_elements(nb::handle numpy, nb::handle array, const char* dtype) {
  nb::object flat = numpy.attr("ascontiguousarray")(array, nb::arg("dtype") = dtype).attr("reshape")(-1);
  ArrayView view(flat);
  if (view.is_float64()) return std::vector<double>(view.doubles(), view.doubles() + view.size());
  if (!view.is_int64()) return std::nullopt;
  std::vector<double> values(view.size());
  for (std::size_t k = 0; k < view.size(); ++k) {
    values[k] = static_cast<double>(view.integers()[k]);
    if (std::fabs(values[k]) >= kExactIntegers) return std::nullopt;
  }
  return values;
}

}  // namespace

std::optional<FloatRows> exact_float_rows(nb::handle array) {
  nb::object numpy = nb::module_::import_("numpy");
  if (!array.type().is(numpy.attr("ndarray")) || nb::cast<int>(array.attr("ndim")) != 2) return std::nullopt;
  nb::object shape = array.attr("shape");
  const auto count = nb::cast<std::size_t>(shape[0]), width = nb::cast<std::size_t>(shape[1]);
  nb::object dtype = array.attr("dtype");
  const std::string kind = nb::cast<std::string>(dtype.attr("kind"));
  const auto size = nb::cast<std::size_t>(dtype.attr("itemsize"));
  std::optional<std::vector<double>> values;
  if ((kind == "f" && size == 8) || kind == "b" || ((kind == "i" || kind == "u") && size < 8)) {
    values = contiguous_elements(numpy, array, "float64");
  } else if (kind == "i") {
    values = contiguous_elements(numpy, array, "int64");
  }
  // numpy's functions are looked up when called, and a replaced one may give other
  // elements than the rows promise: the rows are read only when every element is there.
  std::size_t elements = 0;
  if (!values || __builtin_mul_overflow(count, width, &elements) || values->size() != elements) return std::nullopt;
  return FloatRows{std::move(*values), count, width};
}

nb::object float64_array(const double* values, std::size_t size) {
  nb::object array = nb::module_::import_("numpy").attr("empty")(size);
  // numpy.empty is looked up when called, so it may be replaced: its result is written only
  // through an export that is held while it is written and that has the promised layout.
  Py_buffer view{};
  const int flags = PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE | PyBUF_FORMAT;
  if (PyObject_GetBuffer(array.ptr(), &view, flags) < 0) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError) &&
        !PyErr_ExceptionMatches(PyExc_BufferError)) {
      throw nb::python_error();
    }
    PyErr_Clear();
  } else {
    const bool fits = view.ndim == 1 && view.itemsize == 8 && is_native_float64(view.format) &&
                      static_cast<std::size_t>(view.shape[0]) == size;
    if (fits) std::copy(values, values + size, static_cast<double*>(view.buf));
    PyBuffer_Release(&view);
    if (fits) return array;
  }
  raise(PyExc_TypeError, "numpy.empty(", size, ") returned a ", Py_TYPE(array.ptr())->tp_name,
        " object, not a writable one-dimensional float64 array of ", size, " elements");
}

}  // namespace support::py
