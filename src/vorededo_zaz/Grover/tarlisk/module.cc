// The module body of vorededo_zaz.Grover.tarlisk: its imports and definitions in load order.
#include "tarlisk.h"

SUPPORT_MODULE(tarlisk, m) {
  support::Module body(m);
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "Z", "X", "H", "BARRIER"});
  body.import_as("numpy", "np");
  body.import_star("..plugin");
  body.def_class(grover_class);
  body.def(iter_num_def);
  body.def(iter_analysis_def);
  body.def(amp_operator_def);
  body.def(mark_data_reflection_def);
  body.def_class(grover_adaptive_search_class);
}
