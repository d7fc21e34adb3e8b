// _quadratic_func_to_coeff: the coefficients of a quadratic binary sympy expression.
#include <vector>

#include "QUBO.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// The generators that occur in a monomial (exponent 1 or more), in generator order. Every
// variable is binary, so x**k equals x and only the set of variables matters.
std::vector<Py_ssize_t> variables_of(nb::handle monomial) {
  std::vector<Py_ssize_t> variables;
  const std::size_t n = py::len(monomial);
  for (std::size_t k = 0; k < n; ++k) {
    if (py::as_index(py::item(monomial, static_cast<Py_ssize_t>(k))) >= 1) variables.push_back(k);
  }
  return variables;
}

// The product of the generators a monomial holds, as sympy writes it ("x0*x1*x2").
nb::object monomial_term(Call& call, nb::handle gens, nb::handle monomial) {
  nb::list factors;
  for (Py_ssize_t k = 0; k < static_cast<Py_ssize_t>(py::len(gens)); ++k) {
    factors.append(py::pow(py::item(gens, k), py::item(monomial, k)));
  }
  return call.global("sp").attr("Mul")(*factors);
}

// target[index] += w
void add_at(nb::handle target, nb::handle index, nb::handle w) {
  py::set_item(target, index, py::add(py::item(target, index), w));
}

}  // namespace

// _quadratic_func_to_coeff(quadratic_func): (quadratic, linear, constant) with variables in
// the Poly's generator order; pairs in the strict upper triangle.
nb::object quadratic_func_to_coeff(Call& call, nb::handle quadratic_func) {
  if (py::len(quadratic_func.attr("free_symbols")) == 0) {
    support::raise(PyExc_ValueError, "无法从给定函数创建多项式：函数中没有变量。");
  }
  nb::object np = call.global("np");
  nb::object poly = call.global("sp").attr("Poly")(quadratic_func);
  nb::object gens = poly.attr("gens");
  nb::object n = py::integer(static_cast<long long>(py::len(gens)));
  nb::object monoms = poly.attr("monoms")();
  nb::object coeffs = poly.attr("coeffs")();

  nb::object constant = np.attr("float64")(0.0);
  nb::object linear = np.attr("zeros")(n);
  nb::object quadratic = np.attr("zeros")(nb::make_tuple(n, n));
  for (std::size_t t = 0; t < py::len(monoms); ++t) {
    py::check_signals();
    nb::object monomial = py::item(monoms, static_cast<Py_ssize_t>(t));
    nb::object w = py::item(coeffs, static_cast<Py_ssize_t>(t));
    const std::vector<Py_ssize_t> variables = variables_of(monomial);
    switch (variables.size()) {
      case 0:
        constant = np.attr("float64")(w);
        break;
      case 1:
        add_at(linear, py::integer(variables[0]), w);
        break;
      case 2:
        add_at(py::item(quadratic, variables[0]), py::integer(variables[1]), w);
        break;
      default:
        support::raise(PyExc_ValueError, "Only quadratic binary functions are supported: the term ",
                       monomial_term(call, gens, monomial), " has more than two variables");
    }
  }
  return nb::make_tuple(quadratic, linear, constant);
}

extern const support::FunctionDef quadratic_func_to_coeff_def =
    support::def<quadratic_func_to_coeff>("_quadratic_func_to_coeff(quadratic_func)", R"(Coefficients of a quadratic binary sympy expression.

The variables are the generators of the expression's ``Poly`` in their own order. A
power of a variable counts as the variable (x**2 = x for a binary x).

Parameters
----------
quadratic_func : sympy.Basic
    A polynomial of degree two at most in binary variables.

Returns
-------
tuple
    (quadratic, linear, constant): an (n, n) float64 array with each pair coefficient in
    its strict upper triangle, an (n,) float64 array and a numpy float64.

Raises
------
ValueError
    For an expression without variables, or with a term in three or more variables.

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> quadratic, linear, constant = _quadratic_func_to_coeff(3 * x0**2 + 2 * x0 + x0 * x1 + 4)
>>> quadratic.tolist(), linear.tolist(), constant
([[0.0, 1.0], [0.0, 0.0]], [5.0, 0.0], np.float64(4.0))
)");
