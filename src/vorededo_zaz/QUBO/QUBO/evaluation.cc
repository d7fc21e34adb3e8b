// function_value: Q of one assignment, summed in a fixed order (the exhaustive search
// decides ties by exact equality of these sums).
#include "QUBO.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace qubo {

// function_value(self, var_array): float(constant + sum(linear * np.array(var_array)) +
// the sum over all i, j of float(quadratic[i][j] * var_array[i] * var_array[j])).
nb::object function_value(Call& call, nb::handle self, nb::handle var_array) {
  nb::object linear = nb::getattr(self, "linear");
  const std::size_t n = py::len(var_array);
  if (n != py::len(linear)) {
    support::raise(PyExc_ValueError, "var_array must hold ", py::len(linear), " values, one per variable, got ", n);
  }
  nb::object linear_part = call.global("sum")(py::mul(linear, call.global("np").attr("array")(var_array)));

  nb::object quadratic = nb::getattr(self, "quadratic");
  double quadratic_part = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    py::check_signals();
    nb::object row = py::item(quadratic, static_cast<Py_ssize_t>(i));
    nb::object x_i = py::item(var_array, static_cast<Py_ssize_t>(i));
    for (std::size_t j = 0; j < n; ++j) {
      nb::object term = py::mul(py::mul(py::item(row, static_cast<Py_ssize_t>(j)), x_i),
                                py::item(var_array, static_cast<Py_ssize_t>(j)));
      quadratic_part += nb::cast<double>(py::to_float(term));
    }
  }
  nb::object value = py::add(py::add(nb::getattr(self, "constant"), linear_part), py::floating(quadratic_part));
  return py::to_float(value);
}

}  // namespace qubo
