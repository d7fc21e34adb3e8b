// SPSAOptimizer: fixed-step simultaneous-perturbation stochastic approximation, two
// objective calls per step for the gradient estimate and one for the recorded history.
#include "fenmoor.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using namespace nb::literals;

nb::object spsa_init(nb::handle self, nb::handle objective_function, nb::handle a, nb::handle c,
                     nb::handle alpha, nb::handle beta, nb::handle max_iters) {
  nb::setattr(self, "objective_function", objective_function);
  nb::setattr(self, "a", a);
  nb::setattr(self, "c", c);
  nb::setattr(self, "alpha", alpha);
  nb::setattr(self, "beta", beta);
  nb::setattr(self, "max_iters", max_iters);
  return nb::none();
}

extern const support::FunctionDef spsa_init_def = support::def<spsa_init>(
    "__init__(self, objective_function, a=0.1, c=0.1, alpha=0.602, beta=0.101, max_iters=1000)");

namespace {

// history.append(float(self.objective_function(params.copy())))
void record(nb::handle self, nb::list& history, nb::handle params) {
  history.append(py::to_float(self.attr("objective_function")(params.attr("copy")())));
}

// value / (k + 1) ** exponent: a gain of step k.
nb::object gain(nb::handle self, const char* value, const char* exponent, nb::handle k) {
  return py::truediv(nb::getattr(self, value), py::pow(py::add(k, py::integer(1)), nb::getattr(self, exponent)));
}

// The list [-1, 1], new for every draw.
nb::list signs() { return py::make_list(py::integer(-1), py::integer(1)); }

}  // namespace

// optimize(self, initial_params): max_iters steps from initial_params (never modified);
// returns (params, history).
nb::object spsa_optimize(Call& call, nb::handle self, nb::handle initial_params) {
  const auto m = static_cast<long long>(py::len(initial_params));
  nb::list history;
  nb::object params = nb::borrow(initial_params);
  record(self, history, params);
  nb::object steps = call.global("range")(py::integer(1), py::add(nb::getattr(self, "max_iters"), py::integer(1)));
  for (nb::handle k : steps) {
    // An objective without Python code in it (a builtin, the C++ loss) never lets the
    // interpreter see Ctrl-C: pending signals are looked at once per step.
    py::check_signals();
    nb::object ak = gain(self, "a", "alpha", k);
    nb::object ck = gain(self, "c", "beta", k);
    nb::object delta = call.global("np").attr("random").attr("choice")(signs(), "size"_a = m);
    nb::object params_plus = py::add(params, py::mul(ck, delta));
    nb::object params_minus = py::sub(params, py::mul(ck, delta));
    nb::object f_plus = self.attr("objective_function")(params_plus);
    nb::object f_minus = self.attr("objective_function")(params_minus);
    nb::object grad_estimate = py::truediv(py::sub(f_plus, f_minus), py::mul(py::mul(py::integer(2), ck), delta));
    params = py::sub(params, py::mul(ak, grad_estimate));
    record(self, history, params);
  }
  return nb::make_tuple(params, history);
}

extern const support::FunctionDef spsa_optimize_def = support::def<spsa_optimize>("optimize(self, initial_params)", R"(Minimise the objective from ``initial_params``.

Each step k = 1 .. max_iters draws ``delta = np.random.choice([-1, 1], size=m)`` from
numpy's global generator, evaluates the objective at ``params + ck * delta`` and
``params - ck * delta`` and moves ``params`` by ``-ak`` times the gradient estimate, with
``ak = a / (k + 1) ** alpha`` and ``ck = c / (k + 1) ** beta``; the objective of the new
point is recorded.

Parameters
----------
initial_params : numpy.ndarray
    The starting point; it is not modified.

Returns
-------
tuple
    ``(params, history)``: the point after the last step and the list of max_iters + 1
    recorded objective values (floats), the first at ``initial_params``.

Examples
--------
>>> import numpy as np
>>> np.random.seed(0)
>>> params, history = SPSAOptimizer(lambda x: float(np.sum(x ** 2)), max_iters=50).optimize(np.array([1.0, -1.0]))
>>> len(history), history[-1] < history[0]
(51, True)
)");

extern const char* const kSPSAOptimizerDoc = R"(The SPSA minimiser of quantum feature selection.

Simultaneous-perturbation stochastic approximation with a fixed number of steps and decaying
gains, without bounds, tolerance or callback.

Parameters
----------
objective_function : callable
    Takes a parameter vector (numpy array) and returns a real number.
a, c : float
    Scales of the step size and of the perturbation.
alpha, beta : float
    Decay exponents of the step size and of the perturbation.
max_iters : int
    The number of steps.
)";
