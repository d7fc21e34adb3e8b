// Binary problems as Z operators: a binary variable x is (1 - z)/2 for the Z eigenvalue z,
// so bit 0 is the eigenvalue +1 and bit 1 is -1.
#include <string>

#include "python_values.h"
#include "qaoa.h"

namespace qaoa_solver {

namespace {

nb::object one_term_operator(Call& call, const std::string& key, double coef) {
  nb::dict terms;
  terms[nb::str(key.c_str(), key.size())] = coef;
  return call.global("PauliOperator")(terms);
}

// (I - Z_n)/2 or (I + Z_n)/2; n is written as str() writes it, unchecked.
nb::object projector(Call& call, bool onto_one) {
  nb::object identity = one_term_operator(call, "I", 0.5);
  nb::object z = one_term_operator(call, "Z" + support::str(call[0]), 0.5);
  return onto_one ? identity - z : identity + z;
}

// `operator` scaled so that the mean of the absolute real parts of its coefficients (over
// every term `terms()` yields, the identity included) is 1.
nb::object normalised(Call& call, nb::handle op) {
  nb::object np = call.global("np");
  nb::list coef_list;
  for (nb::handle term : op.attr("terms")()) coef_list.append(np.attr("fabs")(term.attr("coef")().attr("real")));
  nb::object mean = np.attr("mean")(coef_list);
  if (mean.equal(nb::int_(0))) {
    // 1/0 would make every coefficient inf or NaN.
    support::raise(PyExc_ValueError, "cannot normalise the operator: the real parts of its coefficients are all zero");
  }
  nb::object norm_factor = nb::int_(1) / mean;
  return norm_factor * op;
}

// The Z operator of `problem` with `variables[i]` as variable i (every symbol of `problem`
// must be among them); `norm` as problem_to_z_operator's.
nb::object z_operator_over(Call& call, nb::handle problem, nb::handle variables, nb::handle norm) {
  nb::object sp = call.global("sp");
  const std::size_t n = nb::len(variables);

  // Variable i becomes (1 - z_i)/2, all at once.
  nb::list operator_symbols;
  nb::dict substitution;
  for (std::size_t i = 0; i < n; ++i) {
    nb::object z = sp.attr("Symbol")(nb::str(("z" + std::to_string(i)).c_str()));
    operator_symbols.append(z);
    substitution[variables[i]] = (nb::int_(1) - z) / nb::int_(2);
  }
  nb::object replaced = problem.attr("xreplace")(substitution);

  // The expansion over z_0 ... z_(n-1) in index order: a variable that cancels out keeps its
  // position with exponent 0, so variable i always lands on Z index i.
  nb::object poly = sp.attr("Poly")(replaced, *operator_symbols);
  nb::object result = one_term_operator(call, "I", 0.0);
  for (auto [exponents, coef] : nb::borrow<nb::dict>(poly.attr("as_dict")())) {
    nb::object term = one_term_operator(call, "I", 1.0);
    std::size_t index = 0;
    for (nb::handle exponent : exponents) {
      // Z squared is the identity: only odd powers leave a factor.
      if (nb::cast<long long>(exponent) % 2 != 0) term = term * one_term_operator(call, "Z" + std::to_string(index), 1.0);
      ++index;
    }
    result += nb::borrow(coef) * term;
  }
  return truthy(norm) ? normalised(call, result) : result;
}

PyObject* own_problem_to_z_operator = nullptr;  // set once at load, kept for the process

}  // namespace

nb::object p_1(Call& call) { return projector(call, true); }
nb::object p_0(Call& call) { return projector(call, false); }

nb::list symbols_by_name(nb::handle symbols) {
  nb::object by_name = nb::module_::import_("operator").attr("attrgetter")("name");
  return nb::borrow<nb::list>(support::builtin("sorted")(symbols, nb::arg("key") = by_name));
}

void remember_own_problem_to_z_operator(nb::handle function) { own_problem_to_z_operator = function.inc_ref().ptr(); }

nb::object sympy_problem_operator(Call& call, nb::handle problem, nb::handle variables, nb::handle norm) {
  nb::object convert = call.global("problem_to_z_operator");
  // A function bound in its place is called as problem_to_z_operator is, with the problem and
  // norm; the module's own numbers the variables as `variables` lists them.
  if (!convert.is(own_problem_to_z_operator)) return convert(problem, norm);
  return z_operator_over(call, problem, variables, norm);
}

nb::object problem_to_z_operator(Call& call) {
  nb::handle problem = call[0];
  return z_operator_over(call, problem, symbols_by_name(problem.attr("free_symbols")), call[1]);
}

}  // namespace qaoa_solver
