// parameter_interpolate: the starting point for p + 1 layers from the optimum for p layers
// (the INTERP strategy). The gammas and the betas are each read as the values, at the
// nodes cos(pi k / p), of the polynomial of degree below p through them, evaluated at the
// nodes cos(pi k / (p + 1)).
#include "python_values.h"
#include "qaoa.h"

namespace qaoa_solver {

namespace {

// interp_x(n): the n nodes cos(pi * k / n), k = 0 ... n - 1 (1 is a node, -1 never is).
nb::object interp_x(nb::handle np, std::size_t n) {
  return np.attr("cos")(np.attr("pi") * np.attr("arange")(n) / nb::int_(n));
}

}  // namespace

// parameter_interpolate(pm)
nb::object parameter_interpolate(Call& call) {
  nb::handle pm = call[0];
  const std::size_t size = nb::len(pm);
  // Nothing to interpolate from, or halves of unequal length: refuse rather than hand the
  // interpolation nodes and values that do not pair up.
  if (size < 2) {
    support::raise(PyExc_ValueError, "parameter_interpolate needs at least one gamma and one beta, got ", size,
                   " values");
  }
  if (size % 2 != 0 && size > 3) {
    support::raise(PyExc_ValueError, "parameter_interpolate needs as many betas as gammas, got ", size, " values");
  }
  const std::size_t level = size / 2;
  nb::object gamma = slice(pm, nb::none(), nb::int_(level));
  nb::object beta = slice(pm, nb::int_(level), nb::none());
  nb::object np = call.global("np");
  if (level == 1) {
    support::print("warning of one-element interpolation");
    nb::object g0 = gamma[0], b0 = beta[0];
    nb::list values;
    for (nb::handle v : {g0, g0 / nb::int_(2), b0 / nb::int_(2), b0}) values.append(v);
    return np.attr("array")(values);
  }
  nb::object b_interp = call.global("b_interp");
  nb::object old_nodes = interp_x(np, level), new_nodes = interp_x(np, level + 1);
  nb::object new_gamma = b_interp(old_nodes, gamma, new_nodes);
  nb::object new_beta = b_interp(old_nodes, beta, new_nodes);
  return np.attr("append")(new_gamma, new_beta);
}

}  // namespace qaoa_solver
