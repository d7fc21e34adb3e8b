// The module body of vorededo_zaz.QSVM.brossim: its imports and definitions in load order.
#include "brossim.h"

SUPPORT_MODULE(brossim, m) {
  support::Module body(m);
  body.import_as("numpy", "np");
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "CNOT", "U1", "U2", "measure"});
  body.import_star("..plugin");
  body.def(build_circuit_def);
  body.def(run_circuit_def);
  body.def_class(quantum_kernel_class);
}
