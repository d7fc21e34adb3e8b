// The module body of vorededo_zaz.QPCA.QPCA: its imports and definitions in load order.
#include "QPCA.h"

SUPPORT_MODULE(QPCA, m) {
  support::Module body(m);
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "TOFFOLI", "SWAP", "CNOT", "U1", "U3", "CR",
                                      "I", "H", "X", "Y", "measure"});
  body.import_as("numpy", "np");
  body.import("math");
  body.import("sys");
  body.import_star("..plugin");
  body.def_class(QMachine_class);
  body.def(init_cir_def);
  body.def(phase_estimation_cir_def);
  body.def(transition_cir_def);
  body.def(cnot_cir_def);
  body.def(transition_reverse_cir_def);
  body.def(phase_estimation_reverse_cir_def);
  body.def(measure_cir_def);
  body.def(preprocessing_def);
  body.def(qpca_def);
}
