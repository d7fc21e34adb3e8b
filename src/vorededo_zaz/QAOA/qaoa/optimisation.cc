// QAOA.run and its helpers: the run's options, the starting parameters, the bounds of the
// angles, and the two strategies (all layers at once, or layer by layer with interpolated
// starts), minimised by scipy's minimize or by the package's SPSA.
#include "qaoa.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// len(sequence) // 2: the layer count of a parameter vector, gammas first.
std::size_t layers_of(nb::handle parameters) { return py::len(parameters) / 2; }

bool is_positive_int(nb::handle value) { return PyLong_Check(value.ptr()) && py::gt(value, py::integer(0)); }

// np.random.random(count) * np.pi: angles drawn uniformly in [0, pi).
nb::object random_angles(Call& call, nb::handle count) {
  nb::object np = call.global("np");
  return py::mul(np.attr("random").attr("random")(count), np.attr("pi"));
}

// [pair] * n
nb::list repeated(nb::handle pair, std::size_t n) {
  nb::list pairs;
  py::SignalWatch signals;
  for (std::size_t i = 0; i < n; ++i) {
    signals.step();
    pairs.append(pair);
  }
  return pairs;
}

// One side's bounds normalised to n pairs: None is unbounded, one pair stands for every
// layer, a longer list is cut, a list of exactly n pairs is used as it is.
nb::object normalised_bounds(Call& call, nb::handle bounds, std::size_t n) {
  if (bounds.is_none()) {
    nb::object inf = call.global("np").attr("inf");
    return repeated(nb::make_tuple(py::neg(inf), inf), n);
  }
  const std::size_t count = py::len(bounds);
  if (count == 1) return repeated(py::item(bounds, 0), n);
  if (count < n) support::raise(PyExc_ValueError, "Shape of parameter bounds should be same with the layer");
  if (count > n) return py::slice(bounds, nb::none(), py::integer(static_cast<long long>(n)));
  return nb::borrow(bounds);
}

}  // namespace

// _check_bounds(self, initial_para, gamma_bounds, beta_bounds) -> (gamma pairs, beta pairs)
nb::object check_bounds(Call& call, nb::handle /*self*/, nb::handle initial_para, nb::handle gamma_bounds,
                        nb::handle beta_bounds) {
  const std::size_t n = layers_of(initial_para);
  nb::object gammas = normalised_bounds(call, gamma_bounds, n);
  nb::object betas = normalised_bounds(call, beta_bounds, n);
  return nb::make_tuple(gammas, betas);
}

const support::FunctionDef check_bounds_def =
    support::def<check_bounds>("_check_bounds(self, initial_para, gamma_bounds, beta_bounds)");

// _optimize_qaoa_parameter_default(self, initial_para, gamma_bounds, beta_bounds,
// **optimize_option): one minimisation over every angle.
nb::object optimize_default(Call& call, nb::handle self, nb::handle initial_para, nb::handle gamma_bounds,
                            nb::handle beta_bounds, nb::dict optimize_option) {
  auto [gammas, betas] = py::unpack<2>(self.attr("_check_bounds")(initial_para, gamma_bounds, beta_bounds));
  nb::list bounds;
  for (nb::handle pair : gammas) bounds.append(pair);
  for (nb::handle pair : betas) bounds.append(pair);

  nb::tuple args = nb::make_tuple(nb::getattr(self, "_loss_function"), initial_para);
  nb::dict keywords;
  keywords["bounds"] = bounds;
  nb::object optimizer = nb::getattr(self, "optimizer");
  if (py::eq(optimizer, nb::str("SPSA"))) {
    return py::call_with_extra_keywords(call.global("spsa").attr("spsa_minimize"), args, keywords, optimize_option);
  }
  keywords["method"] = optimizer;
  return py::call_with_extra_keywords(call.global("minimize"), args, keywords, optimize_option).attr("x");
}

const support::FunctionDef optimize_default_def = support::def<optimize_default>(
    "_optimize_qaoa_parameter_default(self, initial_para, gamma_bounds, beta_bounds, **optimize_option)");

// _optimize_qaoa_parameter_interp(self, initial_para, start_layer=None, gamma_bounds=None,
// beta_bounds=None, **optimize_options): optimise with start_layer layers, interpolate the
// optimum to one layer more, and so on up to the object's layer count.
nb::object optimize_interp(Call& call, nb::handle self, nb::handle initial_para_arg, nb::handle start_layer_arg,
                           nb::handle gamma_bounds, nb::handle beta_bounds, nb::dict optimize_options) {
  nb::object initial_para = nb::borrow(initial_para_arg);
  nb::object start_layer = start_layer_arg.is_none() ? py::integer(1) : nb::borrow(start_layer_arg);
  if (!PyLong_Check(start_layer.ptr())) {
    support::raise(PyExc_ValueError, "start layer number should be a positive integer");
  }
  nb::object final_layer = nb::getattr(self, "layer");
  if (py::le(start_layer, py::integer(0)) || py::gt(start_layer, final_layer)) {
    support::raise(PyExc_ValueError, "start layer number should be a positive integer and less than final layer");
  }
  if (initial_para.is_none()) {
    initial_para = call.global("np").attr("random").attr("random")(py::mul(py::integer(2), start_layer));
  }
  // self._optimize_qaoa_parameter_default(initial_para, gammas, betas, **optimize_options),
  // the method looked up at each call.
  auto optimize = [&](nb::handle gammas, nb::handle betas) {
    return py::call_with_extra_keywords(self.attr("_optimize_qaoa_parameter_default"),
                                        nb::make_tuple(initial_para, gammas, betas), nb::dict(), optimize_options);
  };
  for (nb::handle l : support::builtin("range")(start_layer, final_layer)) {
    py::check_signals();
    initial_para = py::slice(initial_para, nb::none(), py::mul(py::integer(2), l));
    // Always from the caller's bounds, so a list written for the final layer count is cut.
    auto [gammas, betas] = py::unpack<2>(self.attr("_check_bounds")(initial_para, gamma_bounds, beta_bounds));
    nb::setattr(self, "layer", l);
    initial_para = call.global("parameter_interpolate")(optimize(gammas, betas));
  }
  nb::setattr(self, "layer", final_layer);
  auto [gammas, betas] = py::unpack<2>(self.attr("_check_bounds")(initial_para, gamma_bounds, beta_bounds));
  return optimize(gammas, betas);
}

const support::FunctionDef optimize_interp_def = support::def<optimize_interp>(
    "_optimize_qaoa_parameter_interp(self, initial_para, start_layer=None, gamma_bounds=None, beta_bounds=None, "
    "**optimize_options)");

namespace {

// The start of strategy "default": the given angles fitted to `layer` layers. Fewer layers
// keep the leading gammas and betas; more layers start the added ones at random angles,
// the gammas' drawn before the betas'.
nb::object default_start(Call& call, nb::handle self, nb::handle layer, nb::handle initial_para) {
  // `layer` is already checked to be a positive int (True included); the counts below are
  // computed from its value with Python's ints, of any size.
  const nb::object layers = py::checked(PyNumber_Index(layer.ptr())), two = py::integer(2);
  if (initial_para.is_none()) {
    nb::setattr(self, "layer", layer);
    return random_angles(call, py::mul(layers, two));
  }
  const nb::object pl = py::integer(static_cast<long long>(layers_of(initial_para)));
  if (py::lt(pl, layers) && py::len(initial_para) % 2 != 0) {
    // The beta half would be one longer than the gamma half and the vector would not match
    // its 2 * layer bounds.
    support::raise(PyExc_ValueError, "initial parameters must hold an even number of values (gammas then betas), got ",
                   py::len(initial_para));
  }
  nb::setattr(self, "layer", layer);
  if (py::eq(pl, layers)) return py::slice(initial_para, nb::none(), py::mul(two, layers));
  nb::object concatenate = call.global("np").attr("concatenate");
  if (py::gt(pl, layers)) {
    return concatenate(nb::make_tuple(py::slice(initial_para, nb::none(), layer),
                                      py::slice(initial_para, pl, py::add(pl, layer))));
  }
  nb::object leading_gammas = py::slice(initial_para, nb::none(), pl);
  nb::object added_gammas = random_angles(call, py::sub(layers, pl));
  nb::object given_betas = py::slice(initial_para, pl, nb::none());
  nb::object added_betas = random_angles(call, py::sub(layers, pl));
  return concatenate(nb::make_tuple(leading_gammas, added_gammas, given_betas, added_betas));
}

}  // namespace

// _check_layer_and_generate_initial_para(self, layer=1, initial_para=None)
//   -> (starting parameters, start layer), or None for an unknown optimize_type
nb::object check_layer_and_generate_initial_para(Call& call, nb::handle self, nb::handle layer,
                                                 nb::handle initial_para) {
  if (!is_positive_int(layer)) support::raise(PyExc_ValueError, "layer number must be a positive integer");
  nb::object optimize_type = nb::getattr(self, "optimize_type");
  if (py::eq(optimize_type, nb::str("default"))) {
    return nb::make_tuple(default_start(call, self, layer, initial_para), nb::none());
  }
  if (py::eq(optimize_type, nb::str("interp"))) {
    if (initial_para.is_none()) support::raise(PyExc_ValueError, "Interpolation method requires initial parameters.");
    nb::setattr(self, "layer", layer);
    nb::object pl = py::integer(static_cast<long long>(layers_of(initial_para)));
    if (py::ge(pl, layer)) {
      support::raise(PyExc_ValueError, "Interpolation method initial parameter size should less than final layer.");
    }
    return nb::make_tuple(initial_para, pl);
  }
  return nb::none();
}

const support::FunctionDef check_layer_and_generate_initial_para_def = support::def<check_layer_and_generate_initial_para>(
    "_check_layer_and_generate_initial_para(self, layer=1, initial_para=None)");

// run(...) -> (probabilities by falling value, parameters, loss)
nb::object run(nb::handle self, nb::handle layer, nb::handle initial_para, nb::handle shots,
               nb::handle loss_type, nb::handle optimize_type, nb::handle optimizer, nb::handle optimizer_option,
               nb::dict loss_option) {
  nb::object get = loss_option.attr("get");
  nb::setattr(self, "loss_type", loss_type.is_none() ? nb::str("default") : nb::borrow(loss_type));
  nb::setattr(self, "optimize_type", optimize_type.is_none() ? nb::str("default") : nb::borrow(optimize_type));
  nb::setattr(self, "optimizer", optimizer);
  nb::setattr(self, "alpha", get("alpha", 1));
  nb::setattr(self, "temperature", get("temperature", 1));
  nb::setattr(self, "shots", shots);

  nb::object start = self.attr("_check_layer_and_generate_initial_para")(layer, initial_para);
  nb::object strategy = nb::getattr(self, "optimize_type");
  const bool is_default = py::eq(strategy, nb::str("default"));
  if (!is_default && !py::eq(strategy, nb::str("interp"))) {
    support::raise(PyExc_ValueError, "wrong optimize type, only support default, interp");
  }
  auto [parameters, start_layer] = py::unpack<2>(start);
  nb::object options = optimizer_option.is_none() ? nb::dict() : support::builtin("dict")(optimizer_option);
  nb::object gamma_bounds = get("gamma_bounds"), beta_bounds = get("beta_bounds");

  nb::object para_result =
      is_default ? py::call_with_extra_keywords(self.attr("_optimize_qaoa_parameter_default"),
                                                nb::make_tuple(parameters, gamma_bounds, beta_bounds), nb::dict(), options)
                 : py::call_with_extra_keywords(self.attr("_optimize_qaoa_parameter_interp"),
                                                nb::make_tuple(parameters, start_layer, gamma_bounds, beta_bounds),
                                                nb::dict(), options);

  // Two more simulations at the optimum: one for the distribution, one for the loss.
  nb::object final_layer = nb::getattr(self, "layer");
  nb::object qaoa_result = self.attr("run_qaoa_circuit")(py::slice(para_result, nb::none(), final_layer),
                                                         py::slice(para_result, final_layer, nb::none()),
                                                         nb::getattr(self, "shots"));
  nb::object loss_result = self.attr("_loss_function")(para_result);
  nb::object by_probability = support::builtin("dict")(by_falling_value(qaoa_result.attr("items")()));
  return nb::make_tuple(by_probability, para_result, loss_result);
}

const support::FunctionDef run_def = support::def<run>(
    "run(self, layer=1, initial_para=None, shots=-1, loss_type=None, optimize_type=None, optimizer=None, "
    "optimizer_option=None, **loss_option)",
    R"(Optimise the QAOA angles and return the final distribution.

Parameters
----------
layer : int, default 1
    Number of layers (for "interp", the final number).
initial_para : sequence of float, default None
    Starting angles, gammas first; None draws them at random in [0, pi).
shots : int, default -1
    -1 for exact probabilities, or a positive number of measurements per evaluation.
loss_type : str, default None
    "default" (expectation; also for None), "CVaR" or "Gibbs".
optimize_type : str, default None
    "default" (all layers at once; also for None) or "interp" (layer by layer from
    ``initial_para``).
optimizer : str, default None
    "SPSA", or a method of ``scipy.optimize.minimize``.
optimizer_option : dict, default None
    Keyword arguments of the minimiser.
**loss_option
    ``alpha`` (CVaR level), ``temperature`` (Gibbs), ``gamma_bounds`` and ``beta_bounds``
    (lists of (lower, upper) pairs per layer).

Returns
-------
tuple
    (distribution sorted by falling probability, parameters, loss).

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> probabilities, parameters, loss = QAOA(x0 + x1 - 2 * x0 * x1).run(layer=2, optimizer="COBYLA")
)");
