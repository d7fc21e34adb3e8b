// The module body of vorededo_zaz.QUBO.QUBO: its imports and definitions in load order.
#include "QUBO.h"

SUPPORT_MODULE(QUBO, m) {
  support::Module body(m);
  body.import_from("typing", {"Union", "Optional", "List"});
  body.import_as("numpy", "np");
  body.import_from("pytarnix3.core", {"QCircuit", "U1", "Z"});
  body.import_from("pytarnix3.hamiltonian", {"PauliOperator"});
  body.import_as("sympy", "sp");
  body.import_star("..plugin");
  body.import_from("vorededo_zaz.Grover", {"Grover", "GroverAdaptiveSearch"});
  body.import_from("vorededo_zaz.QAOA", {"qaoa"});
  body.def(quadratic_func_to_coeff_def);
  body.def_class(quadratic_binary_class);
  body.def(bit_to_list_def);
  body.def(get_index_def);
  body.def(pre_init_select_def);
  body.def_class(qubo_gas_class);
  body.def_class(qubo_qaoa_class);
}
