// QAOA.calculate_energy: the objective value of one assignment, element i of x for
// variable (or qubit) i.
#include "energy_cache.h"
#include "qaoa.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

nb::object symbolic_energy(Call& call, nb::handle self, nb::handle problem, nb::handle x) {
  nb::object variables = energy_variables(self, problem);
  if (py::len(x) > py::len(variables)) {
    support::raise(PyExc_IndexError, "the assignment has ", py::len(x), " values but the problem has ",
                   py::len(variables), " variables");
  }
  nb::object function = call.global("sp").attr("lambdify")(variables, problem, "numpy");
  return real_part(function(*x));
}

// The sum over the terms of the real coefficient, times (-1)^x[q] for every Z factor on
// qubit q; factors other than Z are ignored.
nb::object operator_energy(nb::handle problem, nb::handle x) {
  nb::object result = py::integer(0);
  py::SignalWatch signals;
  for (nb::handle term : problem.attr("terms")()) {
    signals.step();
    nb::object coef = term.attr("coef")();
    nb::dict term_dic;
    for (nb::handle factor : term.attr("paulis")()) {
      if (py::truthy(factor.attr("is_Z")())) py::set_item(term_dic, factor.attr("qbit")(), factor.attr("pauli_char")());
    }
    nb::object real_coef = real_part(coef);
    if (py::len(term_dic) != 0) {
      nb::object sign = py::integer(1);
      // Python's iterator over the keys, each held: x's item access and the arithmetic run
      // the caller's code.
      for (nb::handle qubit : nb::iter(term_dic)) sign = py::mul(sign, py::pow(py::integer(-1), py::item(x, qubit)));
      result += py::mul(sign, real_coef);
    } else {
      result += real_coef;
    }
  }
  return result;
}

}  // namespace

nb::object energy_variables(nb::handle self, nb::handle problem) {
  nb::object symbols = symbols_by_name(problem.attr("free_symbols"));
  // The constructor numbers the variables by the expression as given; keep that numbering
  // while the problem's symbols are among them.
  nb::object given = nb::getattr(self, "_variables", nb::none());
  if (!given.is_none() && py::le(nb::set(symbols), nb::set(given))) return nb::list(given);
  return symbols;
}

nb::object calculate_energy(Call& call, nb::handle self, nb::handle x) {
  nb::object problem = nb::getattr(self, "problem");
  if (py::isinstance(problem, call.global("sp").attr("Basic"))) return symbolic_energy(call, self, problem, x);
  return operator_energy(problem, x);
}

const support::FunctionDef calculate_energy_def =
    support::def<calculate_energy>("calculate_energy(self, x)", R"(Objective value of one assignment.

Parameters
----------
x : sequence of int
    Bit i for variable (or qubit) i.

Returns
-------
number
    The value of the problem at ``x``.

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> QAOA(x0 + 2 * x1).calculate_energy([1, 0])
1
)");
