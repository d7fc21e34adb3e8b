// The iterative estimator IQAE: each iteration chooses a power k of the Grover operator,
// measures the result qubit after A and k Grover operators, and narrows an interval of the
// angle θ (a = sin²θ, angles in full turns) with a Chernoff-Hoeffding interval of the
// observed frequency. Scalars are numpy's, as the estimator's users see them.
#include "docstrings.h"
#include "qae.h"

namespace qae {

namespace py = support::py;
using support::Call;

namespace {


// The run's angle interval, in full turns, and the half-plane of its scaled fractional parts.
struct AngleInterval {
  nb::object lower = py::integer(0);
  nb::object upper = py::floating(0.25);
  nb::object up = nb::bool_(true);
};

// Shots pooled over consecutive iterations with the same power.
struct Pool {
  nb::object ones = py::integer(0);
  nb::object shots = py::integer(0);
};

}  // namespace

// __init__(self, operator_in=None, qnumber: int = 0, res_index: int = -1, epsilon: float = 1e-3)
nb::object iqae_init(Call& call, nb::handle self, nb::handle operator_in, nb::handle qnumber, nb::handle res_index,
                     nb::handle epsilon) {
  nb::setattr(self, "epsilon", py::floating(py::as_double(epsilon)));
  nb::setattr(self, "alpha", py::floating(0.05));
  nb::setattr(self, "method", nb::str("cher"));
  nb::setattr(self, "ratio", py::floating(2.0));
  nb::setattr(self, "qnumber", qnumber);
  nb::setattr(self, "res_index", res_index);
  nb::setattr(self, "machine_type", nb::str("CPU"));
  nb::setattr(self, "n_sum", py::integer(0));
  nb::setattr(self, "machine", call.global("CPUQVM")());
  nb::setattr(self, "qlist", call.global("QProg")(qnumber).attr("qubits")());
  nb::setattr(self, "clist", call.global("QProg")(qnumber).attr("cbits")());
  nb::setattr(self, "operatorA", operator_in);
  nb::setattr(self, "a_l", py::integer(0));
  nb::setattr(self, "a_u", py::integer(0));

  // N_max = 32 / (1 - 2 sin(π/14))² · ln((2/alpha) · ln(π/4/epsilon) / ln(ratio))
  nb::object np = call.global("np"), pi = call.global("pi");
  nb::object factor = py::truediv(
      py::integer(32),
      py::pow(py::sub(py::integer(1), py::mul(py::integer(2), np.attr("sin")(py::truediv(pi, py::integer(14))))),
              py::integer(2)));
  nb::object inner = py::truediv(
      py::mul(py::truediv(py::integer(2), nb::getattr(self, "alpha")),
              np.attr("log")(py::truediv(py::truediv(pi, py::integer(4)), nb::getattr(self, "epsilon")))),
      np.attr("log")(nb::getattr(self, "ratio")));
  nb::setattr(self, "N_max", py::mul(factor, np.attr("log")(inner)));
  nb::setattr(self, "draw", nb::bool_(false));
  return nb::none();
}

nb::object iqae_del(nb::handle) { return nb::none(); }

// run(self): the midpoint of the final amplitude interval.
nb::object iqae_run(Call& call, nb::handle self) {
  nb::object np = call.global("np"), pi = call.global("pi");
  nb::list powers = py::make_list(py::integer(0));
  AngleInterval theta;
  Pool pool;
  int iterations = 0;

  auto attr = [&](const char* name) { return nb::getattr(self, name); };
  nb::object log_ratio = np.attr("log")(attr("ratio"));
  // l_max = trunc(ln(π/8/epsilon) / ln(ratio)) + 1, the rounds of every interval
  nb::object l_max = py::add(
      py::int_of(py::truediv(np.attr("log")(py::truediv(py::truediv(pi, py::integer(8)), attr("epsilon"))), log_ratio)),
      py::integer(1));

  nb::object scaller = py::integer(0);
  if (py::eq(attr("method"), nb::str("cher"))) {
    nb::object base = py::mul(py::truediv(py::integer(2), attr("N_max")),
                              np.attr("log")(py::truediv(py::mul(py::integer(2), l_max), attr("alpha"))));
    scaller = np.attr("arcsin")(py::pow(base, py::truediv(py::integer(1), py::integer(4))));
  } else if (py::eq(attr("method"), nb::str("clop"))) {
    support::print("未完成");
  }

  while (py::gt(py::sub(theta.upper, theta.lower), py::truediv(attr("epsilon"), pi)) && iterations < 20) {
    py::check_signals();
    nb::object h = py::truediv(py::mul(py::sub(theta.upper, theta.lower), pi), py::integer(2));
    nb::object m = np.attr("minimum")(h, py::truediv(pi, py::integer(8)));
    // trunc(1.5 · l_max · ln(ln(π/(4m)) / ln(ratio) · (2/alpha))), at most trunc(N_max)
    nb::object planned = py::int_of(py::mul(
        py::mul(py::floating(1.5), l_max),
        np.attr("log")(py::mul(py::truediv(np.attr("log")(py::truediv(pi, py::mul(py::integer(4), m))),
                                           np.attr("log")(attr("ratio"))),
                               py::truediv(py::integer(2), attr("alpha"))))));
    nb::object n_shots = call.global("min")(planned, py::int_of(attr("N_max")));

    auto [k_next, up] = py::unpack<2>(
        self.attr("_findnextk")(py::item(powers, -1), theta.lower, theta.upper, theta.up));
    theta.up = up;
    powers.append(k_next);
    nb::object bigk = py::add(py::mul(py::integer(4), k_next), py::integer(2));

    nb::object n_round;
    nb::object threshold = py::add(py::int_of(py::truediv(scaller, attr("epsilon"))), py::integer(1));
    if (py::gt(bigk, threshold)) {
      n_round = py::add(
          py::int_of(py::truediv(py::truediv(py::truediv(py::mul(n_shots, scaller), attr("epsilon")), bigk),
                                   py::integer(10))),
          py::integer(1));
    } else {
      n_round = py::int_of(n_shots);
    }
    nb::setattr(self, "n_sum", py::add(attr("n_sum"), n_round));
    nb::object ones = self.attr("_measure")(k_next, n_round);
    nb::setattr(self, "draw", nb::bool_(false));
    ++iterations;

    if (py::eq(k_next, py::item(powers, -2))) {
      pool.ones = py::add(pool.ones, ones);
      pool.shots = py::add(pool.shots, n_round);
    } else {
      pool.ones = ones;
      pool.shots = n_round;
    }
    nb::object estimate = py::truediv(pool.ones, pool.shots);
    auto [ai_min, ai_max] = py::unpack<2>(self.attr("_chernoff_confint")(
        estimate, py::int_of(call.global("min")(attr("n_sum"), attr("N_max"))), l_max));

    // The interval of the fractional part of bigk·θ, on the upper or the lower half-plane.
    auto turns = [&](nb::handle a) {
      return py::truediv(py::truediv(np.attr("arccos")(py::sub(py::integer(1), py::mul(py::integer(2), a))),
                                     py::integer(2)),
                         pi);
    };
    nb::object thetai_min, thetai_max;
    if (py::truthy(theta.up)) {
      thetai_min = turns(ai_min);
      thetai_max = turns(ai_max);
    } else {
      thetai_min = py::sub(py::integer(1), turns(ai_max));
      thetai_max = py::sub(py::integer(1), turns(ai_min));
    }
    // The whole turns of bigk·θ, taken once from the scaled midpoint for both bounds: a lower
    // bound clipped to a whole turn would otherwise let the upper bound climb a turn per round.
    nb::object whole = py::int_of(
        py::truediv(py::mul(bigk, py::add(theta.lower, theta.upper)), py::integer(2)));
    theta.upper = py::truediv(py::add(whole, thetai_max), bigk);
    theta.lower = py::truediv(py::add(whole, thetai_min), bigk);
  }

  auto amplitude = [&](nb::handle t) {
    return py::pow(np.attr("sin")(py::mul(py::mul(py::integer(2), pi), t)), py::integer(2));
  };
  nb::object a_l = amplitude(theta.lower), a_u = amplitude(theta.upper);
  nb::setattr(self, "a_l", a_l);
  nb::setattr(self, "a_u", a_u);
  return py::truediv(py::add(a_l, a_u), py::integer(2));
}

extern const support::ClassDef iqae_class = {
    .name = "IQAE",
    .bases = {},
    .doc = docs::kIQAE,
    .methods = {support::def<iqae_init>(
                    "__init__(self, operator_in=None, qnumber: int = 0, res_index: int = -1, epsilon: float = 1e-3)"),
                support::def<iqae_del>("__del__(self)"),
                support::def<iqae_run>("run(self)", docs::kIQAERun),
                support::def<iqae_findnextk>("_findnextk(self, k_i: int, theta_l: float, theta_u: float, up)"),
                support::def<iqae_chernoff_confint>(
                    "_chernoff_confint(self, value: float, shots: int, max_rounds: int)"),
                support::def<iqae_measure>("_measure(self, k: int, n_round: int) -> int")}};

}  // namespace qae
