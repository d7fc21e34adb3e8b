// parameter_interpolate: the starting point for p + 1 layers from the optimum for p layers
// (the INTERP strategy). The gammas and the betas are each read as the values, at the
// nodes cos(pi k / p), of the polynomial of degree below p through them, evaluated at the
// nodes cos(pi k / (p + 1)).
#include "qaoa.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// interp_x(n): the n nodes cos(pi * k / n), k = 0 ... n - 1 (1 is a node, -1 never is).
nb::object interp_x(nb::handle np, std::size_t n) {
  return np.attr("cos")(py::truediv(py::mul(np.attr("pi"), np.attr("arange")(n)), py::integer(static_cast<long long>(n))));
}

}  // namespace

nb::object parameter_interpolate(Call& call, nb::handle pm) {
  const std::size_t size = py::len(pm);
  // Nothing to interpolate from, or halves of unequal length: refuse rather than hand the
  // interpolation nodes and values that do not pair up.
  if (size < 2) {
    support::raise(PyExc_ValueError, "parameter_interpolate needs at least one gamma and one beta, got ", size,
                   " values");
  }
  if (size % 2 != 0 && size > 3) {
    support::raise(PyExc_ValueError, "parameter_interpolate needs as many betas as gammas, got ", size, " values");
  }
  const nb::object level = py::integer(static_cast<long long>(size / 2));
  nb::object gamma = py::slice(pm, nb::none(), level);
  nb::object beta = py::slice(pm, level, nb::none());
  nb::object np = call.global("np");
  if (size / 2 == 1) {
    support::print("warning of one-element interpolation");
    nb::object g0 = py::item(gamma, 0), b0 = py::item(beta, 0);
    const nb::object two = py::integer(2);
    return np.attr("array")(py::make_list(g0, py::truediv(g0, two), py::truediv(b0, two), b0));
  }
  nb::object b_interp = call.global("b_interp");
  nb::object old_nodes = interp_x(np, size / 2), new_nodes = interp_x(np, size / 2 + 1);
  nb::object new_gamma = b_interp(old_nodes, gamma, new_nodes);
  nb::object new_beta = b_interp(old_nodes, beta, new_nodes);
  return np.attr("append")(new_gamma, new_beta);
}

const support::FunctionDef parameter_interpolate_def =
    support::def<parameter_interpolate>("parameter_interpolate(pm)", R"(Starting angles for p + 1 layers from the optimum for p layers.

The gammas and the betas are each interpolated by the polynomial through them at the
nodes cos(pi k / p) and evaluated at the nodes cos(pi k / (p + 1)). One layer is
stretched to two by halving: [g, b] gives [g, g/2, b/2, b], with a warning line.

Parameters
----------
pm : sequence of float
    The 2p angles, the gammas first.

Returns
-------
numpy.ndarray
    The 2(p + 1) angles, the gammas first.

References
----------
Zhou, Wang, Choi, Pichler, Lukin, "Quantum approximate optimization algorithm:
performance, mechanism, and implementation on near-term devices", Phys. Rev. X 10,
021067 (2020).

Examples
--------
>>> parameter_interpolate([0.1, 0.2, 0.2, 0.1]).round(12)
array([0.1 , 0.15, 0.25, 0.2 , 0.15, 0.05])
)");
