// The selection run: get_his_res trains the ansatz from a fixed seed and reads the chosen
// features from the most probable outcome of the right weight, which select_key ranks.
#include "fenmoor.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using namespace nb::literals;

// select_key(self, dit): the keys with exactly select_num ones, by descending value (ties in
// dit's order), the first 10, values rounded to 3 decimals; returns (first key, that dict).
nb::object select_key(Call& call, nb::handle self, nb::handle dit) {
  nb::list kept;
  for (nb::handle key : dit) {
    py::check_signals();
    if (py::truthy(py::compare(key.attr("count")("1"), nb::getattr(self, "select_num"), Py_EQ))) {
      kept.append(nb::make_tuple(key, py::item(dit, key)));
    }
  }
  nb::object by_value = nb::module_::import_("operator").attr("itemgetter")(1);
  nb::object ranked = call.global("sorted")(kept, "key"_a = by_value, "reverse"_a = true);
  nb::dict top;
  for (nb::handle entry : py::slice(ranked, nb::none(), py::integer(10))) {
    py::set_item(top, entry[0], call.global("round")(entry[1], 3));
  }
  // The first key of an empty dict would be a bare StopIteration, which ends any loop or
  // generator this call runs in without a word; say what is missing instead.
  if (py::len(top) == 0) {
    support::raise(PyExc_ValueError, "no outcome has exactly ", nb::getattr(self, "select_num"), " ones");
  }
  nb::object key = call.global("next")(call.global("iter")(top));
  return nb::make_tuple(key, top);
}

extern const support::FunctionDef select_key_def = support::def<select_key>("select_key(self, dit)");

// get_his_res(self, ini_para): numpy's global generator reseeded with 1234, 200 SPSA steps
// on cal_loss, then the ranking of the trained circuit's distribution; returns
// (history, the selected key as a list of 0/1, the ranked dict).
nb::object get_his_res(Call& call, nb::handle self, nb::handle ini_para) {
  call.global("np").attr("random").attr("seed")(1234);
  nb::object optimizer = call.global("SPSAOptimizer")(self.attr("cal_loss"), "max_iters"_a = 200);
  auto [optimal_params, his] = py::unpack<2>(optimizer.attr("optimize")(ini_para));
  nb::object t = self.attr("get_theory")(optimal_params);
  auto [key, dic] = py::unpack<2>(self.attr("select_key")(t));
  return nb::make_tuple(his, key_bits(key), dic);
}

extern const support::FunctionDef get_his_res_def = support::def<get_his_res>("get_his_res(self, ini_para)");

extern const char* const kFeatureSelectionDoc = R"(Quantum mRMR feature selection.

Selects ``select_num`` of n features by minimising the expected value of the objective
x^T Q x + linear . x over the outcomes of a weight-preserving ansatz on n qubits, one per
feature, trained by SPSA; every outcome of the ansatz selects exactly ``select_num``
features.

Parameters
----------
quadratic : numpy.ndarray
    The n x n matrix Q.
linear : numpy.ndarray
    The n coefficients of the linear term.
select_num : int
    How many features to select.

Examples
--------
>>> import numpy as np
>>> fs = Feature_Selection(np.array([[1.0, 0.5, 0.0], [0.5, 1.0, 0.2], [0.0, 0.2, 1.0]]),
...                        np.array([-1.0, -0.2, -0.8]), 1)
>>> his, choice, dic = fs.get_his_res(np.array([2.0, 2.0]))
>>> len(his), choice, dic
(201, [1, 0, 0], {'100': 0.632, '001': 0.274, '010': 0.094})
)";
