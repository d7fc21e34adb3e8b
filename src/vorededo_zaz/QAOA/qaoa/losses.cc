// The losses of one outcome distribution: the energy expectation ("default"), the sum over
// the most probable outcomes up to the mass alpha ("CVaR") and the Gibbs free energy
// ("Gibbs"), and _loss_function, the objective the minimisers evaluate.
#include <optional>
#include <string>

#include "energy_cache.h"
#include "energy_table.h"
#include "qaoa.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// left * right in doubles, when Python's arithmetic would do exactly that: a float with a
// float or an int (an int is converted as float(int) converts it).
std::optional<double> plain_product(nb::handle left, nb::handle right) {
  const bool left_float = PyFloat_CheckExact(left.ptr()), right_float = PyFloat_CheckExact(right.ptr());
  if (!(left_float && (right_float || PyLong_CheckExact(right.ptr()))) &&
      !(right_float && PyLong_CheckExact(left.ptr()))) {
    return std::nullopt;
  }
  const std::optional<double> a = py::float_operand(left), b = py::float_operand(right);
  if (!a || !b) return std::nullopt;
  return *a * *b;
}

// total = 0.0; total += left * right ...: in doubles while every product is plain, then
// with the interpreter's arithmetic from the first operand that is not (a numpy scalar, a
// user number), so that the result has the value and the type Python gives it.
class ProductSum {
 public:
  void add(nb::handle left, nb::handle right) {
    if (!object_.is_valid()) {
      if (const std::optional<double> product = plain_product(left, right)) {
        plain_ = plain_ + *product;
        return;
      }
      object_ = py::floating(plain_);
    }
    object_ += py::mul(left, right);
  }

  nb::object value() const { return object_.is_valid() ? object_ : py::floating(plain_); }

 private:
  double plain_ = 0.0;
  nb::object object_;
};

// Calls visit(solution, hits) for every entry of the distribution, in its order, as
// `for solution, hits in measure_result.items():` walks it. An exact dict (whose items()
// cannot be redefined) is walked in place by py::dict_entries, as Python's dict iterator
// walks it: a key's hash, the arithmetic on a frequency or a temperature, a calculate_energy
// of the user's, a signal handler or another thread may run Python code there, which may
// change the dict.
template <class Visit>
void for_each_outcome(nb::handle measure_result, Visit visit) {
  py::SignalWatch signals;
  if (PyDict_CheckExact(measure_result.ptr())) {
    for (auto [solution, hits] : py::dict_entries(measure_result)) {
      visit(solution, hits);
      signals.step();
    }
    return;
  }
  for (nb::handle item : measure_result.attr("items")()) {
    signals.step();
    auto [solution, hits] = py::unpack<2>(item);
    visit(solution, hits);
  }
}

// isinstance(value, (int, float)) and 0 <= value <= 1 (tested as value > 1, then value < 0).
bool is_unit_interval_number(nb::handle value) {
  const bool number = PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr());
  return number && !py::gt(value, py::integer(1)) && !py::lt(value, py::integer(0));
}

// lost = 0.0; lost += hits * energy of solution, for each (solution, hits) in order.
nb::object default_loss(EnergyCache& cache, nb::handle measure_result) {
  ProductSum lost;
  for_each_outcome(measure_result,
                   [&](nb::handle solution, nb::handle hits) { lost.add(hits, cache.energy_of(solution)); });
  return lost.value();
}

// The default loss of exact probabilities, as _loss_function_default computes it on their
// dict. With a table of energy_dict's energies every lookup finds its entry and every
// product is plain, so the loss is the same sum of the same products in the same order,
// done in doubles; without one, the dict is walked as usual, after which a table is made
// for the next evaluations.
nb::object default_loss_of_probabilities(Call& call, nb::handle self, Outcomes& outcomes) {
  EnergyCache cache(call, self);
  const std::vector<double>& probabilities = *outcomes.probabilities();
  if (const std::vector<double>* energies = energy_table(cache.energy_dict(), outcomes.width())) {
    // One pass over two arrays, shorter than the run that made the probabilities; it looks
    // at no signal, as a signal handler that changed energy_dict would drop the table.
    double lost = 0.0;
    for (std::size_t i = 0; i < probabilities.size(); ++i) lost = lost + probabilities[i] * (*energies)[i];
    return py::floating(lost);
  }
  nb::object lost = default_loss(cache, outcomes.dict());
  make_energy_table(cache.energy_dict(), outcomes.width());
  return lost;
}

}  // namespace

nb::object by_falling_value(nb::handle items) {
  nb::object by_value = nb::module_::import_("operator").attr("itemgetter")(1);
  return support::builtin("sorted")(items, nb::arg("key") = by_value, nb::arg("reverse") = true);
}

// _loss_function_default(self, measure_result): sum of probability * energy.
nb::object loss_function_default(Call& call, nb::handle self, nb::handle measure_result) {
  EnergyCache cache(call, self);
  return default_loss(cache, measure_result);
}

const support::FunctionDef loss_function_default_def =
    support::def<loss_function_default>("_loss_function_default(self, measure_result)");

// _loss_function_cvar(self, measure_result): the outcomes by falling probability (ties in
// the distribution's order), each energy weighted by its probability until the mass alpha
// is reached, the last one by what is left of it. Every outcome's energy is cached.
nb::object loss_function_cvar(Call& call, nb::handle self, nb::handle measure_result) {
  nb::object alpha = nb::getattr(self, "alpha");
  if (!is_unit_interval_number(alpha)) {
    support::raise(PyExc_ValueError, "CVaR method needs parameter alpha to be a number between 0~1");
  }
  EnergyCache cache(call, self);
  nb::object cdf = py::floating(0.0), loss = py::floating(0.0);
  py::SignalWatch signals;
  // Whatever `sorted` (looked up at each call) returns, walked by Python's iterator protocol
  // as a `for` walks it: each item held, a list's length read at every step, since the
  // arithmetic below runs the caller's code, which may change that list.
  for (nb::handle item : by_falling_value(measure_result.attr("items")())) {
    signals.step();
    auto [solution, hits] = py::unpack<2>(item);
    nb::object energy = cache.energy_of(solution);
    if (py::lt(cdf, alpha)) {
      if (py::lt(py::add(cdf, hits), alpha)) {
        loss += py::mul(energy, hits);
      } else {
        loss += py::mul(energy, py::sub(alpha, cdf));
      }
      cdf += hits;
    }
  }
  return loss;
}

const support::FunctionDef loss_function_cvar_def =
    support::def<loss_function_cvar>("_loss_function_cvar(self, measure_result)");

// _loss_function_Gibbs(self, measure_result): -log(sum of probability * exp(-energy / T)).
nb::object loss_function_gibbs(Call& call, nb::handle self, nb::handle measure_result) {
  nb::object temperature = nb::getattr(self, "temperature");
  // 0 is refused as well: the energy cannot be divided by it.
  if (!is_unit_interval_number(temperature) || py::eq(temperature, py::integer(0))) {
    support::raise(PyExc_ValueError, "Gibbs free energy method needs parameter temperature to be a number between 0~1");
  }
  EnergyCache cache(call, self);
  nb::object np = call.global("np");
  nb::object exp = np.attr("exp");
  nb::object lost = py::floating(0.0);
  for_each_outcome(measure_result, [&](nb::handle solution, nb::handle hits) {
    lost += py::mul(hits, exp(py::truediv(py::neg(cache.energy_of(solution)), temperature)));
  });
  return py::neg(np.attr("log")(lost));
}

const support::FunctionDef loss_function_gibbs_def =
    support::def<loss_function_gibbs>("_loss_function_Gibbs(self, measure_result)");

// _loss_function(self, paras): the first `layer` values are the gammas, the rest the betas;
// one simulation with the object's shots, then the loss of the object's loss_type.
//
// While run_qaoa_circuit and the default loss are the class's own, the dict that the one
// hands to the other is seen by nobody else, so an exact run keeps its probabilities in C++
// (read_exact_in_cpp) and the default loss reads them there (default_loss_of_probabilities):
// same calls through self and the module globals, same energy_dict, same result to the bit.
// Any other loss gets the dict.
nb::object loss_function(Call& call, nb::handle self, nb::handle paras) {
  nb::object layer = nb::getattr(self, "layer");
  nb::object gammas = py::slice(paras, nb::none(), layer), betas = py::slice(paras, layer, nb::none());
  nb::object shots = nb::getattr(self, "shots");
  Outcomes result = call.is_own_method(self, "run_qaoa_circuit")
                        ? simulate_qaoa_circuit(call, self, gammas, betas, shots, true)
                        : Outcomes(self.attr("run_qaoa_circuit")(gammas, betas, shots));
  nb::dict loss_dict;
  loss_dict["default"] = nb::getattr(self, "_loss_function_default");
  loss_dict["CVaR"] = nb::getattr(self, "_loss_function_cvar");
  loss_dict["Gibbs"] = nb::getattr(self, "_loss_function_Gibbs");
  nb::object loss_type = nb::getattr(self, "loss_type");
  if (!loss_dict.contains(loss_type)) {
    std::string names;
    for (nb::handle name : loss_dict.keys()) names += (names.empty() ? "" : ", ") + support::str(name);
    support::raise(PyExc_ValueError, "wrong loss types, only support ", names);
  }
  nb::object method = py::item(loss_dict, loss_type);
  const bool read_in_cpp = result.probabilities() && method.is(nb::object(loss_dict["default"])) &&
                           call.is_own_method(self, "_loss_function_default");
  nb::object loss = read_in_cpp ? default_loss_of_probabilities(call, self, result) : method(result.dict());
  nb::setattr(self, "iter", py::add(nb::getattr(self, "iter"), py::integer(1)));
  return loss;
}

const support::FunctionDef loss_function_def = support::def<loss_function>("_loss_function(self, paras)");
