// QAOA.run and its helpers: the run's options, the starting parameters, the bounds of the
// angles, and the two strategies (all layers at once, or layer by layer with interpolated
// starts), minimised by scipy's minimize or by the package's SPSA.

#include "python_values.h"
#include "qaoa.h"

namespace qaoa_solver {

namespace {

// len(sequence) // 2: the layer count of a parameter vector, gammas first.
std::size_t layers_of(nb::handle parameters) { return nb::len(parameters) / 2; }

bool is_positive_int(nb::handle value) { return PyLong_Check(value.ptr()) && value > nb::int_(0); }

// A layer count already checked to be a positive int (True included) as a C++ count.
std::size_t as_count(nb::handle value) { return static_cast<std::size_t>(as_size(value)); }

// np.random.random(count) * np.pi: angles drawn uniformly in [0, pi).
nb::object random_angles(Call& call, std::size_t count) {
  nb::object np = call.global("np");
  return np.attr("random").attr("random")(count) * np.attr("pi");
}

// One side's bounds normalised to n pairs: None is unbounded, one pair stands for every
// layer, a longer list is cut, a list of exactly n pairs is used as it is.
nb::object normalised_bounds(Call& call, nb::handle bounds, std::size_t n) {
  if (bounds.is_none()) {
    nb::object inf = call.global("np").attr("inf");
    nb::object unbounded = nb::make_tuple(-inf, inf);
    nb::list pairs;
    for (std::size_t i = 0; i < n; ++i) pairs.append(unbounded);
    return pairs;
  }
  const std::size_t count = nb::len(bounds);
  if (count == 1) {
    nb::object pair = bounds[0];
    nb::list pairs;
    for (std::size_t i = 0; i < n; ++i) pairs.append(pair);
    return pairs;
  }
  if (count < n) support::raise(PyExc_ValueError, "Shape of parameter bounds should be same with the layer");
  if (count > n) return slice(bounds, nb::none(), nb::int_(n));
  return nb::borrow(bounds);
}

}  // namespace

// _check_bounds(self, initial_para, gamma_bounds, beta_bounds) -> (gamma pairs, beta pairs)
nb::object qaoa_check_bounds(Call& call) {
  const std::size_t n = layers_of(call[1]);
  nb::object gamma_bounds = normalised_bounds(call, call[2], n);
  nb::object beta_bounds = normalised_bounds(call, call[3], n);
  return nb::make_tuple(gamma_bounds, beta_bounds);
}

// _optimize_qaoa_parameter_default(self, initial_para, gamma_bounds, beta_bounds,
// **optimize_option): one minimisation over every angle.
nb::object qaoa_optimize_default(Call& call) {
  nb::handle self = call[0], initial_para = call[1];
  auto [gamma_bounds, beta_bounds] = unpack_pair(self.attr("_check_bounds")(initial_para, call[2], call[3]));
  nb::list bounds;
  for (nb::handle pair : gamma_bounds) bounds.append(pair);
  for (nb::handle pair : beta_bounds) bounds.append(pair);

  nb::object loss_function = nb::getattr(self, "_loss_function");
  nb::tuple args = nb::make_tuple(loss_function, initial_para);
  nb::dict keywords;
  keywords["bounds"] = bounds;
  nb::object optimizer = nb::getattr(self, "optimizer");
  if (optimizer.equal(nb::str("SPSA"))) {
    return call_with_extra_keywords(call.global("spsa").attr("spsa_minimize"), args, keywords, call.var_kwargs());
  }
  keywords["method"] = optimizer;
  return call_with_extra_keywords(call.global("minimize"), args, keywords, call.var_kwargs()).attr("x");
}

// _optimize_qaoa_parameter_interp(self, initial_para, start_layer=None, gamma_bounds=None,
// beta_bounds=None, **optimize_options): optimise with start_layer layers, interpolate the
// optimum to one layer more, and so on up to the object's layer count.
nb::object qaoa_optimize_interp(Call& call) {
  nb::handle self = call[0], gamma_bounds = call[3], beta_bounds = call[4];
  nb::object initial_para = nb::borrow(call[1]);
  nb::object start_layer = call[2].is_none() ? nb::object(nb::int_(1)) : nb::borrow(call[2]);
  if (!PyLong_Check(start_layer.ptr())) {
    support::raise(PyExc_ValueError, "start layer number should be a positive integer");
  }
  nb::object final_layer = nb::getattr(self, "layer");
  if (start_layer <= nb::int_(0) || start_layer > final_layer) {
    support::raise(PyExc_ValueError, "start layer number should be a positive integer and less than final layer");
  }
  if (initial_para.is_none()) {
    initial_para = call.global("np").attr("random").attr("random")(nb::int_(2) * start_layer);
  }
  nb::dict options = call.var_kwargs();
  // self._optimize_qaoa_parameter_default(initial_para, gammas, betas, **options), the method
  // looked up at each call.
  auto optimize = [&](nb::handle gammas, nb::handle betas) {
    return call_with_extra_keywords(self.attr("_optimize_qaoa_parameter_default"),
                                    nb::make_tuple(initial_para, gammas, betas), nb::dict(), options);
  };
  for (nb::handle l : support::builtin("range")(start_layer, final_layer)) {
    initial_para = slice(initial_para, nb::none(), nb::int_(2) * l);
    // Always from the caller's bounds, so a list written for the final layer count is cut.
    auto [gammas, betas] = unpack_pair(self.attr("_check_bounds")(initial_para, gamma_bounds, beta_bounds));
    nb::setattr(self, "layer", l);
    initial_para = call.global("parameter_interpolate")(optimize(gammas, betas));
  }
  nb::setattr(self, "layer", final_layer);
  auto [gammas, betas] = unpack_pair(self.attr("_check_bounds")(initial_para, gamma_bounds, beta_bounds));
  return optimize(gammas, betas);
}

namespace {

// The start of strategy "default": the given angles fitted to `layer` layers. Fewer layers
// keep the leading gammas and betas; more layers start the added ones at random angles,
// the gammas' drawn before the betas'.
nb::object default_start(Call& call, nb::handle self, nb::handle layer, nb::handle initial_para) {
  if (initial_para.is_none()) {
    nb::setattr(self, "layer", layer);
    return random_angles(call, as_count(layer) * 2);
  }
  const std::size_t given_layers = layers_of(initial_para);
  const std::size_t layers = as_count(layer);
  if (given_layers < layers && nb::len(initial_para) % 2 != 0) {
    // The beta half would be one longer than the gamma half and the vector would not match
    // its 2 * layer bounds.
    support::raise(PyExc_ValueError, "initial parameters must hold an even number of values (gammas then betas), got ",
                   nb::len(initial_para));
  }
  nb::setattr(self, "layer", layer);
  nb::object pl = nb::int_(given_layers);
  if (given_layers == layers) return slice(initial_para, nb::none(), nb::int_(2 * layers));
  nb::object concatenate = call.global("np").attr("concatenate");
  if (given_layers > layers) {
    return concatenate(nb::make_tuple(slice(initial_para, nb::none(), layer),
                                      slice(initial_para, pl, pl + nb::borrow(layer))));
  }
  nb::object leading_gammas = slice(initial_para, nb::none(), pl);
  nb::object added_gammas = random_angles(call, layers - given_layers);
  nb::object given_betas = slice(initial_para, pl, nb::none());
  nb::object added_betas = random_angles(call, layers - given_layers);
  return concatenate(nb::make_tuple(leading_gammas, added_gammas, given_betas, added_betas));
}

}  // namespace

// _check_layer_and_generate_initial_para(self, layer=1, initial_para=None)
//   -> (starting parameters, start layer), or None for an unknown optimize_type
nb::object qaoa_check_layer_and_generate_initial_para(Call& call) {
  nb::handle self = call[0], layer = call[1], initial_para = call[2];
  if (!is_positive_int(layer)) support::raise(PyExc_ValueError, "layer number must be a positive integer");
  nb::object optimize_type = nb::getattr(self, "optimize_type");
  if (optimize_type.equal(nb::str("default"))) {
    return nb::make_tuple(default_start(call, self, layer, initial_para), nb::none());
  }
  if (optimize_type.equal(nb::str("interp"))) {
    if (initial_para.is_none()) support::raise(PyExc_ValueError, "Interpolation method requires initial parameters.");
    nb::setattr(self, "layer", layer);
    nb::object pl = nb::int_(layers_of(initial_para));
    if (pl >= layer) {
      support::raise(PyExc_ValueError, "Interpolation method initial parameter size should less than final layer.");
    }
    return nb::make_tuple(initial_para, pl);
  }
  return nb::none();
}

// run(self, layer=1, initial_para=None, shots=-1, loss_type=None, optimize_type=None,
//     optimizer=None, optimizer_option=None, **loss_option) -> (probabilities by falling
//     value, parameters, loss)
nb::object qaoa_run(Call& call) {
  nb::handle self = call[0], layer = call[1], initial_para = call[2], shots = call[3];
  nb::handle loss_type = call[4], optimize_type = call[5], optimizer = call[6], optimizer_option = call[7];
  nb::dict loss_option = call.var_kwargs();

  nb::setattr(self, "loss_type", loss_type.is_none() ? nb::object(nb::str("default")) : nb::borrow(loss_type));
  nb::setattr(self, "optimize_type", optimize_type.is_none() ? nb::object(nb::str("default")) : nb::borrow(optimize_type));
  nb::setattr(self, "optimizer", optimizer);
  nb::setattr(self, "alpha", loss_option.contains("alpha") ? nb::object(loss_option["alpha"]) : nb::object(nb::int_(1)));
  nb::setattr(self, "temperature",
              loss_option.contains("temperature") ? nb::object(loss_option["temperature"]) : nb::object(nb::int_(1)));
  nb::setattr(self, "shots", shots);

  nb::object start = self.attr("_check_layer_and_generate_initial_para")(layer, initial_para);
  nb::object strategy = nb::getattr(self, "optimize_type");
  const bool is_default = strategy.equal(nb::str("default"));
  if (!is_default && !strategy.equal(nb::str("interp"))) {
    support::raise(PyExc_ValueError, "wrong optimize type, only support default, interp");
  }
  auto [parameters, start_layer] = unpack_pair(start);
  nb::object options = optimizer_option.is_none() ? nb::object(nb::dict()) : support::builtin("dict")(optimizer_option);
  nb::object gamma_bounds = loss_option.contains("gamma_bounds") ? nb::object(loss_option["gamma_bounds"]) : nb::none();
  nb::object beta_bounds = loss_option.contains("beta_bounds") ? nb::object(loss_option["beta_bounds"]) : nb::none();

  nb::object para_result =
      is_default ? call_with_extra_keywords(self.attr("_optimize_qaoa_parameter_default"),
                                            nb::make_tuple(parameters, gamma_bounds, beta_bounds), nb::dict(), options)
                 : call_with_extra_keywords(self.attr("_optimize_qaoa_parameter_interp"),
                                            nb::make_tuple(parameters, start_layer, gamma_bounds, beta_bounds), nb::dict(),
                                            options);

  // Two more simulations at the optimum: one for the distribution, one for the loss.
  nb::object final_layer = nb::getattr(self, "layer");
  nb::object qaoa_result = self.attr("run_qaoa_circuit")(slice(para_result, nb::none(), final_layer),
                                                         slice(para_result, final_layer, nb::none()),
                                                         nb::getattr(self, "shots"));
  nb::object loss_result = self.attr("_loss_function")(para_result);
  nb::object by_probability = support::builtin("dict")(sorted_by_falling_value(items_of(qaoa_result)));
  return nb::make_tuple(by_probability, para_result, loss_result);
}

}  // namespace qaoa_solver
