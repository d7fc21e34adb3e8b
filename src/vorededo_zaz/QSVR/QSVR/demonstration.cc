// The demonstration block of the module, run only when it is executed as a script: a
// regression of 2·sin(x0) + 1.5·cos(x1) on 100 random points of [0, 10)², plotted.
#include "QSVR.h"

namespace nb = nanobind;
namespace py = support::py;

void run_demonstration(support::Module& body) {
  body.bind("n_samples", py::integer(100));
  body.bind("n_features", py::integer(2));
  nb::object np = body.global("np");
  body.bind("X", py::mul(py::integer(10), np.attr("random").attr("rand")(body.global("n_samples"),
                                                                          body.global("n_features"))));
  nb::object X = body.global("X");
  const nb::slice all{nb::none(), nb::none(), nb::none()};
  nb::object sine = np.attr("sin")(py::item(X, nb::make_tuple(all, 0)));
  nb::object cosine = np.attr("cos")(py::item(X, nb::make_tuple(all, 1)));
  body.bind("y", py::add(py::mul(py::integer(2), sine), py::mul(py::floating(1.5), cosine)));
  body.global("Quantum_SVR")(X, body.global("y")).attr("show_res")();
}
