// The module body of vorededo_zaz.morvith.morvith: its imports and the class, in load order.
#include "morvith.h"

SUPPORT_MODULE(morvith, m) {
  support::Module body(m);
  body.import_as("matplotlib.pyplot", "plt");  // bound for users of the module; not called
  body.import_as("numpy", "np");
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "Encode", "H"});
  body.import_from("scipy.fft", {"fft"});
  body.import_from("sympy", {"fwht"});
  body.import_star("..plugin");
  body.def_class({.name = "QSpare_Code",
                  .bases = {},
                  .doc = kQSpareCodeDoc,
                  .methods = {qspare_init_def, select_top_n_complex_numbers_def, transform_def,
                              quantum_cir_def, quantum_res_def}});
}
