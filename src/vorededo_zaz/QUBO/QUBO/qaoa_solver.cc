// The class QUBO_QAOA: a model minimised by the QAOA solver. Variable k of n sits on
// qubit n-1-k, so a result key reads x0 ... x(n-1) from left to right.
#include "QUBO.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// 0 * PauliOperator({"": 1}): the zero operator the terms are added to.
nb::object zero_operator(Call& call) {
  nb::dict identity;
  identity[""] = py::integer(1);
  return py::mul(py::integer(0), call.global("PauliOperator")(identity));
}

}  // namespace

// __init__(self, problem): the model, nothing more.
nb::object qubo_qaoa_init(Call& call, nb::handle self, nb::handle problem) {
  call.global("super")(call.global("QUBO_QAOA"), self).attr("__init__")(problem);
  return nb::none();
}

// run(self, layer=None, optimizer='SLSQP', optimizer_option=None): the Hamiltonian
// sum_k (b_k + A_kk) p_1(n-1-k) + sum_{j<k} (A_jk + A_kj) p_1(n-1-j) p_1(n-1-k) + c I,
// no weight skipped, handed to QAOA; returns the probability dict of the optimum.
nb::object qubo_qaoa_run(Call& call, nb::handle self, nb::handle layer, nb::handle optimizer,
                         nb::handle optimizer_option) {
  nb::object quadratic = nb::getattr(self, "quadratic");
  nb::object linear = nb::getattr(self, "linear");
  nb::object qaoa = call.global("qaoa");

  nb::object H_linear = zero_operator(call);
  const Py_ssize_t n_key = static_cast<Py_ssize_t>(py::len(quadratic));
  for (Py_ssize_t k = 0; k < n_key; ++k) {
    py::check_signals();
    nb::object linear_i = qubo::diagonal_weight(linear, quadratic, k);
    H_linear = py::add(H_linear, py::mul(linear_i, qaoa.attr("p_1")(n_key - 1 - k)));
  }
  nb::object H_quadratic = zero_operator(call);
  for (Py_ssize_t j = 0; j < n_key; ++j) {
    for (Py_ssize_t k = j + 1; k < n_key; ++k) {
      py::check_signals();
      nb::object quadratic_jk = py::add(py::item(py::item(quadratic, j), k), py::item(py::item(quadratic, k), j));
      nb::object term = py::mul(quadratic_jk, qaoa.attr("p_1")(n_key - 1 - j));
      term = py::mul(term, qaoa.attr("p_1")(n_key - 1 - k));
      H_quadratic = py::add(H_quadratic, term);
    }
  }
  nb::dict constant_term;
  constant_term[""] = nb::getattr(self, "constant");
  nb::object H_constant = call.global("PauliOperator")(constant_term);
  nb::object H = py::add(py::add(H_linear, H_quadratic), H_constant);

  nb::object qaoa_model = qaoa.attr("QAOA")(nb::arg("problem") = H);
  nb::object qaoa_result = qaoa_model.attr("run")(nb::arg("layer") = layer, nb::arg("loss_type") = "default",
                                                  nb::arg("optimize_type") = "default",
                                                  nb::arg("optimizer") = optimizer,
                                                  nb::arg("optimizer_option") = optimizer_option);
  return py::item(qaoa_result, 0);
}

extern const support::ClassDef qubo_qaoa_class = {
    .name = "QUBO_QAOA",
    .bases = {"QuadraticBinary"},
    .doc = R"(Minimise a quadratic binary model with QAOA.

The model becomes a diagonal Z operator whose value on every basis state is Q of the
assignment the key spells from left to right (variable k of n on qubit n-1-k).

Parameters
----------
problem : sympy.Basic or dict
    The model, as for ``QuadraticBinary``.

Examples
--------
>>> import numpy as np
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> np.random.seed(0)
>>> probs = QUBO_QAOA(-x0 + 2 * x1).run(layer=3)
>>> max(probs, key=probs.get)     # x0 = 1, x1 = 0
'10'
)",
    .methods = {support::def<qubo_qaoa_init>("__init__(self, problem)"),
                support::def<qubo_qaoa_run>("run(self, layer=None, optimizer='SLSQP', optimizer_option=None)",
                                            R"(Run QAOA on the model.

Parameters
----------
layer : int
    The number of QAOA layers; it must be given (the default None is refused by the QAOA
    solver with ValueError "layer number must be a positive integer").
optimizer : str
    "SPSA", or a method name of scipy's ``minimize``.
optimizer_option : dict, optional
    Options of the optimiser.

Returns
-------
dict
    The probability of every key of the optimised circuit, highest first; a key's first
    character is x0, its last x(n-1).
)")}};
