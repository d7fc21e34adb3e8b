// The regression model of Quantum_SVR: its two-column features and the fit of scikit-learn's
// SVR with the fidelity kernel.
#include "QSVR.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

// __init__(self, x, y): standardise x, then append a zero column to a single feature or
// reduce two or more features to their two principal components.
nb::object svr_init(Call& call, nb::handle self, nb::handle x_arg, nb::handle y) {
  nb::object np = call.global("np");
  nb::object scaler = call.global("StandardScaler")();
  nb::object x = scaler.attr("fit_transform")(x_arg);
  nb::object k = py::item(x.attr("shape"), 1);
  if (py::le(k, py::integer(1))) {
    nb::list shape;
    shape.append(py::len(x));
    shape.append(py::sub(py::integer(2), k));
    nb::object zeros = np.attr("zeros")(shape);
    x = np.attr("hstack")(nb::make_tuple(x, zeros));
  } else {
    nb::object pca = call.global("PCA")(nb::arg("n_components") = 2);
    x = pca.attr("fit_transform")(x);
  }
  nb::setattr(self, "x", x);
  nb::setattr(self, "y", y);
  return nb::none();
}

extern const support::FunctionDef svr_init_def = support::def<svr_init>("__init__(self, x, y)");

// get_res(self): a new SVR with the fidelity kernel, fitted on the training features and
// targets; its predictions on the training features, with the targets.
nb::object get_res(Call& call, nb::handle self) {
  nb::object svr = call.global("SVR")(nb::arg("kernel") = self.attr("k_kernel"), nb::arg("gamma") = 0.1);
  svr.attr("fit")(self.attr("x"), self.attr("y"));
  nb::object y_pred = svr.attr("predict")(self.attr("x"));
  return nb::make_tuple(y_pred, self.attr("y"));
}

extern const support::FunctionDef get_res_def = support::def<get_res>("get_res(self)");
