// The module body of vorededo_zaz.QAOA.qaoa: its imports and definitions in load order.
#include "qaoa.h"

SUPPORT_MODULE(qaoa, m) {
  support::Module body(m);
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "I", "H", "RZ", "RX", "CNOT", "measure"});
  body.import_from("pytarnix3.hamiltonian", {"PauliOperator", "Hamiltonian"});
  body.import_as("numpy", "np");
  body.import_from("scipy.optimize", {"minimize"});
  body.import_from("scipy.interpolate", {{"barycentric_interpolate", "b_interp"}});
  body.import_as("sympy", "sp");
  body.import_from(".", {"spsa"});
  body.import_star(".ostrapel");
  body.import_star("..plugin");
  body.def(p_1_def);
  body.def(p_0_def);
  body.def(problem_to_z_operator_def);
  body.def(parameter_interpolate_def);
  body.def(pauli_z_operator_to_circuit_def);
  body.def_class({.name = "QAOA",
                  .bases = {},
                  .doc = qaoa_class_doc,
                  .methods = {qaoa_init_def, calculate_energy_def, init_circuit_def, phase_circuit_def,
                              mixer_circuit_def, qaoa_circuit_def, run_qaoa_circuit_def, loss_function_default_def,
                              loss_function_cvar_def, loss_function_gibbs_def, loss_function_def, check_bounds_def,
                              optimize_default_def, optimize_interp_def, check_layer_and_generate_initial_para_def,
                              run_def}});
}
