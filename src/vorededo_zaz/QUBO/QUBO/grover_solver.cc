// The class QUBO_GAS_pelmar: a model minimised by Grover adaptive search. Each search
// sizes a value register for the model shifted by the current minimum, marks the
// assignments whose shifted value is negative (the top bit of the two's-complement value)
// and checks every measured assignment classically.
#include "QUBO.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// QuadraticBinary({'quadratic': ..., 'linear': ..., 'constant': constant - current_min}),
// the coefficient objects shared, not copied: Q(x) - current_min.
nb::object shifted_model(Call& call, nb::handle self, nb::handle current_min) {
  nb::dict problem;
  problem["quadratic"] = nb::getattr(self, "quadratic");
  problem["linear"] = nb::getattr(self, "linear");
  problem["constant"] = py::sub(nb::getattr(self, "constant"), current_min);
  return call.global("QuadraticBinary")(problem);
}

}  // namespace

// __init__(self, problem): the model, and init_value = constant.
nb::object qubo_gas_init(Call& call, nb::handle self, nb::handle problem) {
  call.global("super")(call.global("QUBO_GAS_pelmar"), self).attr("__init__")(problem);
  nb::setattr(self, "init_value", nb::getattr(self, "constant"));
  return nb::none();
}

// run(self, continue_times: int = 5, init_value=None, process_show=False): the search,
// started from init_value, or from the model's constant when it is None.
nb::object qubo_gas_run(Call& call, nb::handle self, nb::handle continue_times, nb::handle init_value,
                        nb::handle process_show) {
  nb::object n_index = py::integer(static_cast<long long>(py::len(nb::getattr(self, "quadratic"))));
  nb::object start = init_value.is_none() ? nb::getattr(self, "constant") : nb::borrow(init_value);
  nb::object gas_model =
      call.global("GroverAdaptiveSearch")(nb::arg("init_value") = start, nb::arg("n_index") = n_index,
                                          nb::arg("oracle_circuit") = nb::getattr(self, "_flip_oracle_function"));
  return gas_model.attr("run")(nb::arg("continue_times") = continue_times,
                               nb::arg("n_value_function") = nb::getattr(self, "_n_value_function"),
                               nb::arg("value_function") = nb::getattr(self, "_value_function"),
                               nb::arg("process_show") = process_show);
}

// _flip_oracle_function(self, q_index_value, current_min): the shifted value written into
// the value qubits, Z on the top value qubit, the value uncomputed.
nb::object qubo_gas_flip_oracle(Call& call, nb::handle self, nb::handle q_index_value, nb::handle current_min) {
  nb::object n_index = py::integer(static_cast<long long>(py::len(nb::getattr(self, "quadratic"))));
  nb::object q_index = py::slice(q_index_value, nb::none(), n_index);
  nb::object q_value = py::slice(q_index_value, n_index, nb::none());
  nb::object circuit = call.global("QCircuit")();
  nb::object quadratic_form = shifted_model(call, self, current_min);
  py::append(circuit, quadratic_form.attr("cir")(q_index, q_value));
  py::append(circuit, call.global("Z")(py::item(q_value, -1)));
  py::append(circuit, quadratic_form.attr("cir")(q_index, q_value).attr("dagger")());
  return circuit;
}

// _n_value_function(self, current_min): the value-register width of the shifted model,
// at least 1 (a model whose shifted values all lie in (-0.5, 0] would otherwise get an
// empty register, on which no value circuit can be built).
nb::object qubo_gas_n_value(Call& call, nb::handle self, nb::handle current_min) {
  nb::object n_res = py::item(shifted_model(call, self, current_min).attr("query_qnumber")(), 1);
  const nb::object one = py::integer(1);
  return py::lt(n_res, one) ? one : n_res;
}

// _value_function(self, var_array): Q of a measured key, whose last character is x0.
nb::object qubo_gas_value(Call& call, nb::handle self, nb::handle var_array) {
  nb::list x;
  for (nb::handle c : var_array) x.append(py::int_of(c));
  x.reverse();
  nb::object np = call.global("np");
  nb::object var_linear =
      call.global("sum")(py::mul(np.attr("array")(nb::getattr(self, "linear")), np.attr("array")(x)));
  nb::object quadratic = nb::getattr(self, "quadratic");
  nb::object var_quadratic = py::integer(0);
  const std::size_t n = py::len(x);
  for (std::size_t i = 0; i < n; ++i) {
    py::check_signals();
    for (std::size_t j = 0; j < n; ++j) {
      nb::object entry = py::item(py::item(quadratic, static_cast<Py_ssize_t>(i)), static_cast<Py_ssize_t>(j));
      var_quadratic = py::add(var_quadratic, py::mul(py::mul(entry, py::list_item(x, i)), py::list_item(x, j)));
    }
  }
  return py::add(py::add(nb::getattr(self, "constant"), var_linear), var_quadratic);
}

extern const support::ClassDef qubo_gas_class = {
    .name = "QUBO_GAS_pelmar",
    .bases = {"QuadraticBinary"},
    .doc = R"(Minimise a quadratic binary model by Grover adaptive search.

Each Grover search takes the variable qubits and a value register sized for the model
shifted by the current minimum; the oracle writes the shifted value in two's complement,
flips the phase of the assignments whose value is negative and uncomputes the value. A
measured assignment is checked classically: a lower value becomes the new minimum.

Parameters
----------
problem : sympy.Basic or dict
    The model, as for ``QuadraticBinary``.

Examples
--------
>>> import numpy as np
>>> import sympy as sp
>>> from pytarnix3.core import set_random_seed
>>> x0, x1, x2 = sp.symbols("x0 x1 x2")
>>> np.random.seed(7); set_random_seed(7)
>>> QUBO_GAS_pelmar(2 * x0 * x1 - 3 * x0 + x1 - 2 * x2 + 3 * x1 * x2 + 1).run(continue_times=8)
([[1, 0, 1]], np.float64(-4.0))
)",
    .methods = {
        support::def<qubo_gas_init>("__init__(self, problem)"),
        support::def<qubo_gas_run>("run(self, continue_times: int = 5, init_value=None, process_show=False)",
                                   R"(Run Grover adaptive search on the model.

Parameters
----------
continue_times : int
    Searches without improvement after which the search ends.
init_value : number, optional
    The first threshold; default: the model's constant (the value of the all-zero
    assignment).
process_show : bool
    Print the progress of every search.

Returns
-------
tuple
    (minimum_indexes, minimum_res): the minimising assignments found (lists of 0/1 ints,
    variable 0 first) and the minimum.
)"),
        support::def<qubo_gas_flip_oracle>("_flip_oracle_function(self, q_index_value, current_min)"),
        support::def<qubo_gas_n_value>("_n_value_function(self, current_min)"),
        support::def<qubo_gas_value>("_value_function(self, var_array)")}};
