// The module body of vorededo_zaz.plugin: its imports and definitions in load order.
#include "plugin.h"

SUPPORT_MODULE(plugin, m) {
  support::Module body(m);
  body.import("math");
  body.import_from("typing", {"Dict", "List", "Optional", "Tuple"});
  body.import_from("pytarnix3.core", {"QCircuit", "QProg", "QGate", "H", "X", "CR", "SWAP", "measure"});
  body.def_class(hadamard_circuit_class);
  body.def(apply_QGate_def);
  body.def(measure_all_def);
  body.def(qft_def);
  body.def(QFT_def);
  body.def(bind_nonnegative_data_def);
  body.def(parse_quantum_result_dict_def);
  body.def(parse_quantum_result_list_def);
}
