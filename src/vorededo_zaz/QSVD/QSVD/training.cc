// Training and read-out: QSVD_min, return_diag and max_eig.
#include "QSVD.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

// QSVD_min(self): minimize(self.loss, self.parameter, method="SLSQP", tol=1e-10).x, the
// vector where the minimiser stopped, converged or not.
nb::object svd_QSVD_min(Call& call, nb::handle self) {
  nb::object result = call.global("minimize")(nb::getattr(self, "loss"), nb::getattr(self, "parameter"),
                                              nb::arg("method") = "SLSQP", nb::arg("tol") = 1e-10);
  return result.attr("x");
}
extern const support::FunctionDef svd_QSVD_min_def = support::def<svd_QSVD_min>("QSVD_min(self)");

// return_diag(self, par): abs(phase * normal_value); after training its diagonal holds the
// singular values, in diagonal order.
nb::object svd_return_diag(Call& call, nb::handle self, nb::handle par) {
  nb::object phase = py::item(self.attr("loss")(par, nb::arg("return_type") = false), 0);
  return call.global("abs")(py::mul(phase, nb::getattr(self, "normal_value")));
}
extern const support::FunctionDef svd_return_diag_def = support::def<svd_return_diag>("return_diag(self, par)");

namespace {

// The real amplitudes of the inverse register ansatz applied to the basis state written by
// the binary digits `bits` (their last `size` digits, the last one on the first qubit): the
// row of the ansatz's orthogonal matrix for that basis state.
nb::object ansatz_row(Call& call, nb::handle self, nb::handle size, nb::handle bits, nb::handle angles) {
  nb::object qubits = call.global("QProg")(size).attr("qubits")();
  nb::object circuit = call.global("QCircuit")();
  const Py_ssize_t n = py::as_index(size), length = static_cast<Py_ssize_t>(py::len(bits));
  for (Py_ssize_t j = 0; j < n; ++j) {
    if (py::eq(py::item(bits, length - 1 - j), nb::str("1"))) py::append(circuit, call.global("X")(py::item(qubits, j)));
  }
  py::append(circuit, self.attr("cir")(qubits, angles).attr("dagger")());
  nb::object state = call.global("StateVector")(size).attr("evolve")(circuit);
  return call.global("np").attr("real")(state.attr("ndarray")());
}

}  // namespace

// max_eig(self, return_mat='0', par=None, max_index=0): the left ("0") or right ("1")
// singular vector of diagonal entry max_index modulo 2**q0, None for any other selector.
// Both registers take that one index; the column register reads its last q1 binary digits.
nb::object svd_max_eig(Call& call, nb::handle self, nb::handle return_mat, nb::handle par, nb::handle max_index) {
  nb::object q0 = nb::getattr(self, "q0"), q1 = nb::getattr(self, "q1");
  nb::object ss = py::mod(max_index, py::pow(py::integer(2), q0));
  nb::object digits = nb::str("{:b}").attr("format")(ss);
  nb::object bi0 = digits.attr("rjust")(q0, "0"), bi1 = digits.attr("rjust")(q1, "0");
  nb::object depth = nb::getattr(self, "iter_depth");
  nb::object row_end = py::mul(q0, depth);
  if (py::eq(return_mat, nb::str("0"))) {
    return ansatz_row(call, self, q0, bi0, py::slice(par, nb::none(), row_end));
  }
  if (py::eq(return_mat, nb::str("1"))) {
    return ansatz_row(call, self, q1, bi1, py::slice(par, row_end, py::mul(py::add(q0, q1), depth)));
  }
  return nb::none();
}
extern const support::FunctionDef svd_max_eig_def =
    support::def<svd_max_eig>("max_eig(self, return_mat='0', par=None, max_index=0)");
