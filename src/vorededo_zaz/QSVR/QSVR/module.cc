// The module body of vorededo_zaz.QSVR.QSVR: its imports, the class and the demonstration
// block, in load order.
#include "QSVR.h"

namespace nb = nanobind;

SUPPORT_MODULE(QSVR, m) {
  support::Module body(m);
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "RX", "RY", "CZ", "H"});
  body.import_as("numpy", "np");
  body.import_from("sklearn.model_selection", {"train_test_split"});
  body.import_from("sklearn.preprocessing", {"StandardScaler"});
  body.import_from("sklearn.svm", {"SVR"});
  body.import_from("sklearn.metrics", {"mean_squared_error", "r2_score"});
  body.import_as("matplotlib.pyplot", "plt");
  body.import_from("sklearn.decomposition", {"PCA"});
  body.import_star("..plugin");
  body.def_class({.name = "Quantum_SVR",
                  .bases = {},
                  .methods = {svr_init_def, cir_real_def, dist_def, k_kernel_def, get_res_def, show_res_def}});
  if (body.global("__name__").equal(nb::str("__main__"))) run_demonstration(body);
}
