// Python operations for module bodies, with the interpreter's own semantics: what a line
// of the Python a body stands for does, so user types, numpy scalars and numpy arrays
// behave as they would there, and every error is the interpreter's own.
//
//   namespace py = support::py;
//   if (py::lt(value, py::integer(0))) ...            // if value < 0:
//   nb::object total = py::add(a, py::mul(b, c));      // a + b * c
//   py::append(circuit, call.global("H")(q));          // circuit << H(q)
//   nb::object m = py::matmul(u, py::item(u, 0));      // u @ u[0]
//   auto [low, high] = py::unpack<2>(pair);            // low, high = pair
//
// Every function throws nanobind::python_error with the interpreter's error set when the
// operation fails; bodies let it pass (support/function.h restores it unchanged).
#pragma once

#include <nanobind/nanobind.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pytarnix3/dict_entries.h"
#include "pytarnix3/python_threads.h"
#include "support/api.h"

namespace support::py {

namespace nb = nanobind;

// ---- the C API's results ----------------------------------------------------------------

// The new reference a C API call returned, or its Python error thrown.
inline nb::object checked(PyObject* result) {
  if (!result) throw nb::python_error();
  return nb::steal(result);
}
// A C API status: -1 throws the Python error.
inline int checked_status(int status) {
  if (status < 0) throw nb::python_error();
  return status;
}

// ---- values -----------------------------------------------------------------------------

inline nb::object integer(long long value) { return checked(PyLong_FromLongLong(value)); }
inline nb::object floating(double value) { return checked(PyFloat_FromDouble(value)); }

// int(value) and float(value): the built-in conversions, with their errors (int truncates a
// float, converts a numpy scalar, parses a str).
inline nb::object int_of(nb::handle value) { return checked(PyNumber_Long(value.ptr())); }
inline nb::object to_float(nb::handle value) { return checked(PyNumber_Float(value.ptr())); }

// `[a, b, ...]`: a new list of the values, each converted as nanobind converts call arguments.
template <class... Values>
nb::list make_list(Values&&... values) {
  nb::list made;
  (made.append(std::forward<Values>(values)), ...);
  return made;
}

// `if value:`
inline bool truthy(nb::handle value) { return checked_status(PyObject_IsTrue(value.ptr())) == 1; }

// isinstance(value, cls)
inline bool isinstance(nb::handle value, nb::handle cls) {
  return checked_status(PyObject_IsInstance(value.ptr(), cls.ptr())) == 1;
}

// An integer as range() and indexing interpret it ("'float' object cannot be interpreted
// as an integer"); OverflowError beyond Py_ssize_t.
inline Py_ssize_t as_index(nb::handle value) {
  const Py_ssize_t result = PyNumber_AsSsize_t(value.ptr(), PyExc_OverflowError);
  if (result == -1 && PyErr_Occurred()) throw nb::python_error();
  return result;
}

// A parameter declared float, converted on entry as a C double is: any object with __float__
// (or __index__) passes, anything else raises "must be real number, not str".
inline double as_double(nb::handle value) {
  const double result = PyFloat_AsDouble(value.ptr());
  if (result == -1.0 && PyErr_Occurred()) throw nb::python_error();
  return result;
}

// Whether `value`'s type is the type of that name that C code made (numpy's own
// "numpy.ndarray", "numpy.float64", ...), not a Python class that took the name.
SUPPORT_API bool is_static_type_named(PyObject* value, const char* name);

// A numpy float64 scalar (whose arithmetic is double arithmetic, as a float's).
SUPPORT_API bool is_numpy_float64(nb::handle value);

// The double that float arithmetic uses for `value`: an exact float or numpy float64, or an
// int or bool as float(value) converts it. nullopt for anything else (a float subclass may
// redefine its operators) and for an int too large for a double.
SUPPORT_API std::optional<double> float_operand(nb::handle value);

// An int, a bool or one of numpy's own integer scalars: an integer whose value and
// arithmetic are the integer's own. A subclass of int, or another class with __index__,
// may define its own arithmetic or answer differently each time it is asked.
SUPPORT_API bool is_plain_integer(nb::handle value);

// The value of a plain integer (is_plain_integer) from low to high; nullopt for anything
// else, a value beyond a long long included. For shortcuts that take what the ordinary road
// reads as that integer (range(n), QProg(n), arithmetic) and leave the rest to it.
SUPPORT_API std::optional<long long> plain_integer_in(nb::handle value, long long low, long long high);

// The value of an exact int (neither a bool nor another subclass) from low to high; nullopt
// for anything else, an int beyond a long long included. For shortcuts that take plain
// values only and leave every other value to the Python road.
SUPPORT_API std::optional<long long> exact_int_in(nb::handle value, long long low, long long high);

// The position that `sequence[value]` selects in a list of `size` elements, read as list
// indexing reads an index: any object with __index__ (int, bool, numpy integers, user types;
// operator.index), a negative one counting from the end. nullopt where list indexing selects
// no single element (not an integer, a numpy bool or float, a slice, out of range); an error
// raised by __index__ itself passes, as list indexing would raise it. For mends that must
// treat every index the ordinary road accepts alike, not only the exact int.
SUPPORT_API std::optional<Py_ssize_t> list_position(nb::handle value, std::size_t size);

// What the interpreter does between bytecodes: runs the handlers of pending signals and
// raises what they raise (KeyboardInterrupt for Ctrl-C), and hands the GIL on to other
// threads when the switch interval passed (pytarnix3/python_threads.h). A long C++ loop
// calls it on every step so that it stops, and shares the interpreter, as the Python loop
// it stands for would. Since a handler or another thread may run Python code here, which
// may call the library again, nothing borrowed from Python objects and no shared table may
// be in use across it. Cheap (a flag and a clock read) unless a signal is pending or the GIL
// is due to be handed on; needs the GIL.
inline void check_signals() {
  if (PyErr_CheckSignals() != 0) throw nb::python_error();
  pytarnix3::share_gil();
}

// check_signals() once every 1024 steps of a loop whose steps are short (an entry of a
// dict, an outcome, a term, an entry of a matrix): a loop over millions of them still stops
// within milliseconds, and each step pays only for a counter, where a call on every step
// would cost as much as the step. A step that stands for many counts them all.
class SignalWatch {
 public:
  void step(std::size_t steps = 1) {
    steps_ += steps;
    if (steps_ >= 1024) [[unlikely]] look();
  }

 private:
  // Out of line, so that the loop around step() stays as small as the loop without it.
  [[gnu::noinline]] void look() {
    steps_ = 0;
    check_signals();
  }

  std::size_t steps_ = 0;
};

// ---- comparisons ------------------------------------------------------------------------

// `a OP b` as an object (numpy compares arrays element by element); op is Py_LT, ...
inline nb::object compare(nb::handle a, nb::handle b, int op) {
  return checked(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}
// `if a OP b:`: the truth of the comparison's result. (PyObject_RichCompareBool is not used:
// it calls an object equal to itself, so a NaN would compare equal to itself.)
inline bool compare_bool(nb::handle a, nb::handle b, int op) {
  return truthy(compare(a, b, op));
}
inline bool lt(nb::handle a, nb::handle b) { return compare_bool(a, b, Py_LT); }
inline bool le(nb::handle a, nb::handle b) { return compare_bool(a, b, Py_LE); }
inline bool eq(nb::handle a, nb::handle b) { return compare_bool(a, b, Py_EQ); }
inline bool ne(nb::handle a, nb::handle b) { return compare_bool(a, b, Py_NE); }
inline bool gt(nb::handle a, nb::handle b) { return compare_bool(a, b, Py_GT); }
inline bool ge(nb::handle a, nb::handle b) { return compare_bool(a, b, Py_GE); }

// ---- arithmetic -------------------------------------------------------------------------

inline nb::object add(nb::handle a, nb::handle b) { return checked(PyNumber_Add(a.ptr(), b.ptr())); }
inline nb::object sub(nb::handle a, nb::handle b) { return checked(PyNumber_Subtract(a.ptr(), b.ptr())); }
inline nb::object mul(nb::handle a, nb::handle b) { return checked(PyNumber_Multiply(a.ptr(), b.ptr())); }
inline nb::object truediv(nb::handle a, nb::handle b) { return checked(PyNumber_TrueDivide(a.ptr(), b.ptr())); }
inline nb::object floordiv(nb::handle a, nb::handle b) { return checked(PyNumber_FloorDivide(a.ptr(), b.ptr())); }
inline nb::object mod(nb::handle a, nb::handle b) { return checked(PyNumber_Remainder(a.ptr(), b.ptr())); }
inline nb::object pow(nb::handle a, nb::handle b) { return checked(PyNumber_Power(a.ptr(), b.ptr(), Py_None)); }
inline nb::object lshift(nb::handle a, nb::handle b) { return checked(PyNumber_Lshift(a.ptr(), b.ptr())); }
inline nb::object rshift(nb::handle a, nb::handle b) { return checked(PyNumber_Rshift(a.ptr(), b.ptr())); }
inline nb::object matmul(nb::handle a, nb::handle b) { return checked(PyNumber_MatrixMultiply(a.ptr(), b.ptr())); }
inline nb::object neg(nb::handle a) { return checked(PyNumber_Negative(a.ptr())); }
inline nb::object abs(nb::handle a) { return checked(PyNumber_Absolute(a.ptr())); }

// `target << value` for its effect: circuits and programs append in place.
inline void append(nb::handle target, nb::handle value) { lshift(target, value); }

// ---- sizes, items, slices, unpacking ------------------------------------------------------

// len(value)
inline std::size_t len(nb::handle value) {
  const Py_ssize_t size = PyObject_Size(value.ptr());
  if (size < 0) throw nb::python_error();
  return static_cast<std::size_t>(size);
}

// `value in container`
inline bool contains(nb::handle container, nb::handle value) {
  return checked_status(PySequence_Contains(container.ptr(), value.ptr())) == 1;
}

// container[key] and container[index] (a negative index counts from the end, as in Python).
inline nb::object item(nb::handle container, nb::handle key) {
  return checked(PyObject_GetItem(container.ptr(), key.ptr()));
}
inline nb::object item(nb::handle container, Py_ssize_t index) { return item(container, integer(index)); }

// Element i of a list, held by a new reference: use it in loops whose body calls back into
// Python, which may change the list meanwhile (IndexError past its end, as in Python).
inline nb::object list_item(nb::handle list, std::size_t index) {
  return checked(PyList_GetItemRef(list.ptr(), static_cast<Py_ssize_t>(index)));
}

// `for key, value in d.items():` over a caller's dict, for a loop whose body may run Python
// code: each entry held, RuntimeError as in Python when the dict changes size meanwhile
// (pytarnix3/dict_entries.h). nanobind's own dict iteration lends its entries and does not
// check: use it only over a dict no Python code can reach during the loop. For a caller's
// list, iterate nb::iter(list), which is Python's list iterator (each item held, the length
// read at every step); nanobind's nb::list iteration lends items and fixes the end first.
//   for (const auto& [key, value] : py::dict_entries(d)) ...
using pytarnix3::dict_entries;

// container[key] = value
inline void set_item(nb::handle container, nb::handle key, nb::handle value) {
  checked_status(PyObject_SetItem(container.ptr(), key.ptr(), value.ptr()));
}

// sequence[start:stop]; None leaves a bound open.
inline nb::object slice(nb::handle sequence, nb::handle start, nb::handle stop) {
  return item(sequence, nb::slice(start, stop, nb::none()));
}

// array[:, index]: a column of a two-dimensional array, as numpy indexes it.
inline nb::object column(nb::handle array, Py_ssize_t index) {
  return item(array, nb::make_tuple(nb::slice(nb::none(), nb::none(), nb::none()), index));
}

// `a, b, ... = value` with the interpreter's errors ("not enough values to unpack (expected
// 2, got 1)", "too many values to unpack (expected 2)", "cannot unpack non-iterable ...").
SUPPORT_API nb::tuple unpack_tuple(nb::handle value, std::size_t count);
template <std::size_t N>
std::array<nb::object, N> unpack(nb::handle value) {
  nb::tuple values = unpack_tuple(value, N);
  std::array<nb::object, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = nb::borrow(PyTuple_GET_ITEM(values.ptr(), i));
  return out;
}

// ---- calls ------------------------------------------------------------------------------

// The arguments of `f(*args)`: a tuple of `args`, with the interpreter's message for a value
// that is not iterable ("Value after * must be an iterable, not int").
SUPPORT_API nb::tuple star_args(nb::handle args);

// func(*args, **keywords, **extra): `keywords` first, then the entries of the dict `extra`;
// an entry of `extra` that repeats one of `keywords` raises the interpreter's TypeError
// "<function>() got multiple values for keyword argument '<key>'".
SUPPORT_API nb::object call_with_extra_keywords(nb::handle func, nb::handle args, nb::dict keywords,
                                                nb::handle extra);

// ---- numpy arrays -------------------------------------------------------------------------

// The elements of a one-dimensional C-contiguous numpy array of native float64 or int64,
// read (or written) in place through the buffer protocol; not valid for anything else.
class SUPPORT_API ArrayView {
 public:
  ArrayView(nb::handle array, bool writable = false);
  ArrayView(const ArrayView&) = delete;
  ArrayView& operator=(const ArrayView&) = delete;
  ~ArrayView();

  bool is_float64() const;
  bool is_int64() const;
  std::size_t size() const { return valid_ ? static_cast<std::size_t>(view_.shape[0]) : 0; }
  double* doubles() const { return static_cast<double*>(view_.buf); }
  const std::int64_t* integers() const { return static_cast<const std::int64_t*>(view_.buf); }

 private:
  Py_buffer view_{};
  bool valid_ = false;
};

// A writable view of a numpy array as a rows x cols matrix of native float64, row-major:
// valid only for numpy.ndarray itself (not a subclass, nor a class that took its name) that
// is C-contiguous, writable and of exactly that shape, as a looked-up numpy.zeros may return
// anything. The export is held while the view lives, so numpy refuses to resize or free the
// memory meanwhile, whatever Python code runs.
class SUPPORT_API MatrixView {
 public:
  MatrixView(nb::handle array, std::size_t rows, std::size_t cols);
  MatrixView(const MatrixView&) = delete;
  MatrixView& operator=(const MatrixView&) = delete;
  ~MatrixView();

  bool valid() const { return valid_; }
  double* data() const { return static_cast<double*>(view_.buf); }

 private:
  Py_buffer view_{};
  bool held_ = false;
  bool valid_ = false;
};

// The elements of a plain two-dimensional numpy array (exactly numpy.ndarray) as doubles,
// row-major, when float arithmetic and numpy's comparisons see exactly these doubles: an
// array of native float64, or of integers (bools included) that doubles hold exactly. So a
// C++ loop over them computes what Python computes from the elements x[i][k]. nullopt for
// anything else (other float types, complex or object arrays, subclasses, other shapes).
// The values are always count x width.
struct FloatRows {
  std::vector<double> values;
  std::size_t count = 0, width = 0;
  const double* row(std::size_t i) const { return values.data() + i * width; }
};
SUPPORT_API std::optional<FloatRows> exact_float_rows(nb::handle array);

// A new one-dimensional float64 numpy array (numpy.empty, looked up when called) holding the
// `size` values; TypeError naming what numpy.empty returned where that is no such array.
SUPPORT_API nb::object float64_array(const double* values, std::size_t size);

}  // namespace support::py
