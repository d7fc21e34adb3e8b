// qubobytraversal: every assignment in lexicographic order (variable 0 most significant),
// evaluated with function_value; all minimisers kept, ties decided by exact equality.
//
// The 2^n evaluations are the whole cost. While function_value, _bit_to_list and the
// names they use are the module's own, and the coefficients are plain floats or ints, all
// finite and too small for any sum of them to overflow, the loop runs in C++ with the same
// double arithmetic in the same order; otherwise it goes through function_value in Python.
// Both loops stop on Ctrl-C: a model of 40 variables takes hours.
#include <nanobind/stl/string.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUBO.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// Integers whose sums and products over a model stay below 2^53, so that the integer
// arithmetic numpy and the interpreter do equals double arithmetic.
constexpr double kExactInteger = 1099511627776.0;  // 2^40

// Sums of coefficients whose magnitudes add up to no more than this cannot overflow, the
// rounding of every partial sum included.
constexpr double kNoOverflow = 0x1p1020;

// A coefficient as a double when every operation function_value makes with it is double
// arithmetic on that double: a float or numpy float64 (finite or not: the model's guard
// judges), or a bounded plain integer.
std::optional<double> plain_coefficient(nb::handle value) {
  if (PyFloat_CheckExact(value.ptr()) || py::is_numpy_float64(value)) return PyFloat_AsDouble(value.ptr());
  // Another integer class may define its own products with the 0 and 1 of an assignment.
  if (!py::is_plain_integer(value)) return std::nullopt;
  const double x = PyLong_AsDouble(py::checked(PyNumber_Index(value.ptr())).ptr());
  if (x == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::fabs(x) <= kExactInteger ? std::optional<double>(x) : std::nullopt;
}

// The elements of `values` as plain coefficients, or nullopt.
std::optional<std::vector<double>> plain_coefficients(nb::handle values, std::size_t n) {
  std::vector<double> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto x = plain_coefficient(py::item(values, static_cast<Py_ssize_t>(k)));
    if (!x) return std::nullopt;
    out[k] = *x;
  }
  return out;
}

// numpy turns `linear` into a numeric array before the product, and sums its elements one
// by one: a list or tuple of plain coefficients, or a one-dimensional numeric array (not
// an object array, whose float elements the interpreter's sum would add compensated).
bool becomes_numeric_array(Call& call, nb::handle linear) {
  if (PyList_CheckExact(linear.ptr()) || PyTuple_CheckExact(linear.ptr())) return true;
  if (!linear.type().is(call.global("np").attr("ndarray"))) return false;
  nb::object dtype = linear.attr("dtype");
  const std::string kind = nb::cast<std::string>(nb::str(dtype.attr("kind")));
  const auto itemsize = nb::cast<std::size_t>(dtype.attr("itemsize"));
  return py::len(linear.attr("shape")) == 1 && ((kind == "f" && itemsize == 8) || kind == "i" || kind == "u");
}

// The model as doubles: Q(x) = (constant + L) + Q2 with L = 0 + the sum of linear[k] over
// the ones of x in order, and Q2 = 0.0 + the sum of quadratic[i][j] over ordered pairs of
// ones. Zero terms are left out: with finite coefficients a sum started at +0 never becomes
// -0, so adding ±0 changes nothing.
struct PlainModel {
  std::size_t n = 0;
  double constant = 0.0;
  std::vector<double> linear;
  std::vector<double> quadratic;  // row-major n x n

  double value(std::uint64_t assignment) const {
    std::size_t ones[64];
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if ((assignment >> (n - 1 - k)) & 1) ones[count++] = k;  // variable 0 is the top bit
    }
    double linear_part = 0.0, quadratic_part = 0.0;
    for (std::size_t a = 0; a < count; ++a) linear_part += linear[ones[a]];
    for (std::size_t a = 0; a < count; ++a) {
      const double* row = &quadratic[ones[a] * n];
      for (std::size_t b = 0; b < count; ++b) quadratic_part += row[ones[b]];
    }
    return (constant + linear_part) + quadratic_part;
  }
};

// The shortcut's guard: every coefficient finite, and so small together that no sum of
// them overflows. A NaN or an infinity, or a sum that would overflow (which numpy reports
// with a RuntimeWarning), leaves the search to the Python road.
bool finite_without_overflow(const PlainModel& model) {
  if (!std::isfinite(model.constant) || !support::all_finite(model.linear) || !support::all_finite(model.quadratic)) {
    return false;
  }
  double magnitude = std::fabs(model.constant);
  for (double b : model.linear) magnitude += std::fabs(b);
  for (double a : model.quadratic) magnitude += std::fabs(a);
  return magnitude <= kNoOverflow;
}

std::optional<PlainModel> plain_model(Call& call, nb::handle self) {
  PlainModel model;
  nb::object linear = nb::getattr(self, "linear");
  nb::object quadratic = nb::getattr(self, "quadratic");
  model.n = py::len(linear);
  if (model.n >= 63 || !becomes_numeric_array(call, linear) || py::len(quadratic) < model.n) return std::nullopt;
  const auto constant = plain_coefficient(nb::getattr(self, "constant"));
  auto linear_values = plain_coefficients(linear, model.n);
  if (!constant || !linear_values) return std::nullopt;
  model.constant = *constant;
  model.linear = std::move(*linear_values);
  for (std::size_t i = 0; i < model.n; ++i) {
    nb::object row = py::item(quadratic, static_cast<Py_ssize_t>(i));
    if (py::len(row) < model.n) return std::nullopt;
    auto row_values = plain_coefficients(row, model.n);
    if (!row_values) return std::nullopt;
    model.quadratic.insert(model.quadratic.end(), row_values->begin(), row_values->end());
  }
  if (!finite_without_overflow(model)) return std::nullopt;
  return model;
}

// _bit_to_list(t, n) for t < 2^n.
nb::list bits_of(std::uint64_t t, std::size_t n) {
  nb::list bits;
  for (std::size_t k = 0; k < n; ++k) bits.append(py::integer(static_cast<long long>((t >> (n - 1 - k)) & 1)));
  return bits;
}

// The road through the methods and functions the module's Python would call.
nb::object traverse_in_python(Call& call, nb::handle self) {
  double min_value = nb::cast<double>(call.global("np").attr("inf"));
  nb::list min_index;
  const nb::object n = py::integer(static_cast<long long>(py::len(nb::getattr(self, "linear"))));
  nb::object count = py::int_of(py::pow(py::floating(2.0), n));
  for (nb::handle i : call.global("range")(count)) {
    py::check_signals();
    nb::object x = call.global("_bit_to_list")(i, n);
    const double v = nb::cast<double>(py::to_float(self.attr("function_value")(x)));
    if (min_value > v) {
      min_index = nb::list();
      min_index.append(x);
      min_value = v;
    } else if (min_value == v) {
      min_index.append(x);
    }
  }
  return nb::make_tuple(min_index, py::floating(min_value));
}

nb::object traverse_in_cpp(const PlainModel& model) {
  double min_value = INFINITY;
  std::vector<std::uint64_t> minimisers;
  const std::uint64_t count = std::uint64_t{1} << model.n;
  py::SignalWatch signals;
  for (std::uint64_t t = 0; t < count; ++t) {
    signals.step();
    const double v = model.value(t);
    if (min_value > v) {
      minimisers.assign(1, t);
      min_value = v;
    } else if (min_value == v) {
      minimisers.push_back(t);
    }
  }
  nb::list min_index;
  for (std::uint64_t t : minimisers) min_index.append(bits_of(t, model.n));
  return nb::make_tuple(min_index, py::floating(min_value));
}

}  // namespace

namespace qubo {

// qubobytraversal(self): (min_index, min_value).
nb::object qubobytraversal(Call& call, nb::handle self) {
  const bool python_road_is_original = call.is_own_method(self, "function_value") &&
                                       call.is_original("_bit_to_list") && call.is_original("np") &&
                                       call.is_original("sum") && call.is_original("range");
  if (python_road_is_original) {
    if (const auto model = plain_model(call, self)) return traverse_in_cpp(*model);
  }
  return traverse_in_python(call, self);
}

}  // namespace qubo
