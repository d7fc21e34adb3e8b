// Binary problems as Z operators: a binary variable x is (1 - z)/2 for the Z eigenvalue z,
// so bit 0 is the eigenvalue +1 and bit 1 is -1.
#include <string>

#include "qaoa.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// PauliOperator({key: coef})
nb::object one_term_operator(Call& call, const std::string& key, double coef) {
  nb::dict terms;
  terms[nb::str(key.c_str(), key.size())] = coef;
  return call.global("PauliOperator")(terms);
}

// (I - Z_n)/2 or (I + Z_n)/2; n is written as str() writes it, unchecked.
nb::object projector(Call& call, nb::handle n, bool onto_one) {
  nb::object identity = one_term_operator(call, "I", 0.5);
  nb::object z = one_term_operator(call, "Z" + support::str(n), 0.5);
  return onto_one ? py::sub(identity, z) : py::add(identity, z);
}

// `op` scaled so that the mean of the absolute real parts of its coefficients (over every
// term `terms()` yields, the identity included) is 1.
nb::object normalised(Call& call, nb::handle op) {
  nb::object np = call.global("np");
  nb::list coef_list;
  py::SignalWatch signals;
  for (nb::handle term : op.attr("terms")()) {
    signals.step();
    coef_list.append(np.attr("fabs")(term.attr("coef")().attr("real")));
  }
  nb::object mean = np.attr("mean")(coef_list);
  if (py::eq(mean, py::integer(0))) {
    // 1/0 would make every coefficient inf or NaN.
    support::raise(PyExc_ValueError, "cannot normalise the operator: the real parts of its coefficients are all zero");
  }
  nb::object norm_factor = py::truediv(py::integer(1), mean);
  return py::mul(norm_factor, op);
}

// The Z operator of `problem` with `variables[i]` as variable i (every symbol of `problem`
// must be among them); `norm` as problem_to_z_operator's.
nb::object z_operator_over(Call& call, nb::handle problem, nb::handle variables, nb::handle norm) {
  nb::object sp = call.global("sp");
  const std::size_t n = py::len(variables);

  // Variable i becomes (1 - z_i)/2, all at once.
  nb::list operator_symbols;
  nb::dict substitution;
  py::SignalWatch signals;
  for (std::size_t i = 0; i < n; ++i) {
    signals.step();
    nb::object z = sp.attr("Symbol")(nb::str(("z" + std::to_string(i)).c_str()));
    operator_symbols.append(z);
    py::set_item(substitution, py::item(variables, static_cast<Py_ssize_t>(i)),
                 py::truediv(py::sub(py::integer(1), z), py::integer(2)));
  }
  nb::object replaced = problem.attr("xreplace")(substitution);

  // The expansion over z_0 ... z_(n-1) in index order: a variable that cancels out keeps its
  // position with exponent 0, so variable i always lands on Z index i.
  nb::object poly = sp.attr("Poly")(replaced, *operator_symbols);
  if (n == 0) {
    // Given no variables, sympy refuses a number but takes a constant that is not one (pi,
    // E, nan, oo) for a variable of its own, which would become a Z factor. Every constant
    // is refused alike, with the error sympy gives for a number.
    nb::object generators_needed = sp.attr("polys").attr("polyerrors").attr("GeneratorsNeeded");
    PyErr_SetString(generators_needed.ptr(), "Cannot initialize from 'dict' without generators");
    throw nb::python_error();
  }
  nb::object result = one_term_operator(call, "I", 0.0);
  // Through the items' iterator, which holds each entry: a coefficient's arithmetic or an
  // exponent runs Python code, which may change the dict (then the iterator raises).
  const nb::object two = py::integer(2), zero = py::integer(0);
  for (nb::handle item : poly.attr("as_dict")().attr("items")()) {
    signals.step();
    auto [exponents, coef] = py::unpack<2>(item);
    nb::object term = one_term_operator(call, "I", 1.0);
    std::size_t index = 0;
    for (nb::handle exponent : exponents) {
      // Z squared is the identity: only odd powers leave a factor. Python's parity, for an
      // exponent of any size.
      if (py::ne(py::mod(exponent, two), zero)) term = py::mul(term, one_term_operator(call, "Z" + std::to_string(index), 1.0));
      ++index;
    }
    result += py::mul(coef, term);
  }
  return py::truthy(norm) ? normalised(call, result) : result;
}

}  // namespace

nb::object symbols_by_name(nb::handle symbols) {
  nb::object by_name = nb::module_::import_("operator").attr("attrgetter")("name");
  return support::builtin("sorted")(symbols, nb::arg("key") = by_name);
}

nb::object sympy_problem_operator(Call& call, nb::handle problem, nb::handle variables, nb::handle norm) {
  // A function bound in its place is called as problem_to_z_operator is, with the problem and
  // norm; the module's own numbers the variables as `variables` lists them.
  if (!call.is_original("problem_to_z_operator")) return call.global("problem_to_z_operator")(problem, norm);
  return z_operator_over(call, problem, variables, norm);
}

// p_1(n), p_0(n): the projectors of variable n.
nb::object p_1(Call& call, nb::handle n) { return projector(call, n, true); }

const support::FunctionDef p_1_def = support::def<p_1>("p_1(n)", R"(Projector of binary variable ``n`` onto 1, (I - Z_n)/2.

Parameters
----------
n : int
    Index of the variable, which is also the qubit of its Z factor.

Returns
-------
PauliOperator
    The operator with identity 0.5 and Z_n -0.5.

Examples
--------
>>> p_1(0)
PauliOperator({'I': (0.5+0j), 'Z0': (-0.5+0j)})
)");

nb::object p_0(Call& call, nb::handle n) { return projector(call, n, false); }

const support::FunctionDef p_0_def = support::def<p_0>("p_0(n)", R"(Projector of binary variable ``n`` onto 0, (I + Z_n)/2.

Parameters
----------
n : int
    Index of the variable, which is also the qubit of its Z factor.

Returns
-------
PauliOperator
    The operator with identity 0.5 and Z_n 0.5.

Examples
--------
>>> p_0(0)
PauliOperator({'I': (0.5+0j), 'Z0': (0.5+0j)})
)");

// problem_to_z_operator(problem, norm=False): the variables numbered by their names.
nb::object problem_to_z_operator(Call& call, nb::handle problem, nb::handle norm) {
  return z_operator_over(call, problem, symbols_by_name(problem.attr("free_symbols")), norm);
}

const support::FunctionDef problem_to_z_operator_def =
    support::def<problem_to_z_operator>("problem_to_z_operator(problem, norm=False)", R"(Convert a polynomial in binary variables into a Z operator.

Every variable x_i is replaced by (1 - Z_i)/2 and the product is expanded; Z_i squared is
the identity. Variables are numbered by sorting their names as strings ("x10" before "x2").

Parameters
----------
problem : sympy expression
    A polynomial whose symbols stand for binary (0/1) variables.
norm : bool, default False
    Scale the operator so that the mean absolute real part of its coefficients is 1.

Returns
-------
PauliOperator
    The operator; its identity term carries the constant.

Raises
------
ValueError
    With ``norm`` when every coefficient's real part is zero.

References
----------
Lucas, "Ising formulations of many NP problems", Frontiers in Physics 2, 5 (2014).

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> problem_to_z_operator(2 * x0 * x1)
PauliOperator({'I': (0.5+0j), 'Z0': (-0.5+0j), 'Z1': (-0.5+0j), 'Z0 Z1': (0.5+0j)})
)");
