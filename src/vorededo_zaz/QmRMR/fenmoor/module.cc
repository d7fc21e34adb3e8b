// The module body of vorededo_zaz.QmRMR.fenmoor: its imports and definitions in load order.
#include "fenmoor.h"

SUPPORT_MODULE(fenmoor, m) {
  support::Module body(m);
  body.import_as("matplotlib.pyplot", "plt");
  body.import_as("numpy", "np");
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "CNOT", "X", "RY"});
  body.import_star("..plugin");
  body.def(plot_bar_def);
  body.def(plot_loss_def);
  body.def(control_def);
  body.def_class({.name = "SPSAOptimizer",
                  .bases = {},
                  .doc = kSPSAOptimizerDoc,
                  .methods = {spsa_init_def, spsa_optimize_def}});
  body.def_class({.name = "Feature_Selection",
                  .bases = {},
                  .doc = kFeatureSelectionDoc,
                  .methods = {feature_selection_init_def, circuit_def, get_theory_def, cal_loss_def,
                              select_key_def, get_his_res_def}});
}
