// QAOA.calculate_energy: the objective value of one assignment, element i of x for
// variable (or qubit) i.
#include "energy_cache.h"
#include "own_methods.h"
#include "python_values.h"
#include "qaoa.h"

namespace qaoa_solver {

namespace {

bool is_complex(nb::handle value) { return PyComplex_Check(value.ptr()); }

nb::object symbolic_energy(Call& call, nb::handle self, nb::handle problem, nb::handle x) {
  nb::object variables = energy_variables(self, problem);
  if (nb::len(x) > nb::len(variables)) {
    support::raise(PyExc_IndexError, "the assignment has ", nb::len(x), " values but the problem has ",
                   nb::len(variables), " variables");
  }
  nb::object function = call.global("sp").attr("lambdify")(variables, problem, "numpy");
  nb::object raw = function(*x);
  return is_complex(raw) ? nb::object(raw.attr("real")) : raw;
}

// The sum over the terms of the real coefficient, times (-1)^x[q] for every Z factor on
// qubit q; factors other than Z are ignored.
nb::object operator_energy(nb::handle problem, nb::handle x) {
  nb::object result = nb::int_(0);
  for (nb::handle term : problem.attr("terms")()) {
    nb::object coef = term.attr("coef")();
    nb::dict term_dic;
    for (nb::handle factor : term.attr("paulis")()) {
      if (truthy(factor.attr("is_Z")())) term_dic[factor.attr("qbit")()] = factor.attr("pauli_char")();
    }
    nb::object real_coef = is_complex(coef) ? nb::object(coef.attr("real")) : coef;
    if (nb::len(term_dic) != 0) {
      nb::object sign = nb::int_(1);
      for (nb::handle qubit : term_dic.keys()) sign = sign * power(nb::int_(-1), x[qubit]);
      result += sign * real_coef;
    } else {
      result += real_coef;
    }
  }
  return result;
}

}  // namespace

nb::object energy_variables(nb::handle self, nb::handle problem) {
  nb::list symbols = symbols_by_name(problem.attr("free_symbols"));
  // The constructor numbers the variables by the expression as given; keep that numbering
  // while the problem's symbols are among them.
  nb::object given = nb::getattr(self, "_variables", nb::none());
  if (!given.is_none() && nb::set(symbols) <= nb::set(given)) return nb::list(given);
  return symbols;
}

// calculate_energy(self, x)
nb::object qaoa_calculate_energy(Call& call) {
  nb::handle self = call[0], x = call[1];
  nb::object problem = nb::getattr(self, "problem");
  if (is_instance(problem, call.global("sp").attr("Basic"))) return symbolic_energy(call, self, problem, x);
  return operator_energy(problem, x);
}

bool uses_own_calculate_energy(nb::handle self) {
  return is_own_method(nb::getattr(self, "calculate_energy"), self, OwnMethod::calculate_energy);
}

}  // namespace qaoa_solver
