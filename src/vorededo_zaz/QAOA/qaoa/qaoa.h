// The bodies of the functions and methods of vorededo_zaz.QAOA.qaoa, one group per file;
// module.cc binds them in the module's order.
#pragma once

#include "support/support.h"

namespace qaoa_solver {

namespace nb = nanobind;
using support::Call;

// encoding.cc: binary variables and polynomials as Z operators.
nb::object p_1(Call& call);
nb::object p_0(Call& call);
nb::object problem_to_z_operator(Call& call);
// The symbols of `expression` sorted by name, as a list: the variable order of the solver.
nb::list symbols_by_name(nb::handle symbols);
// The Z operator of a sympy problem with `variables[i]` as variable i (every symbol of
// `problem` must be among them), made by the module global problem_to_z_operator as it is
// bound now; `norm` as problem_to_z_operator's.
nb::object sympy_problem_operator(Call& call, nb::handle problem, nb::handle variables, nb::handle norm);
// Records the module's own problem_to_z_operator (module.cc, once it is bound), so that
// sympy_problem_operator can tell when a caller replaced it.
void remember_own_problem_to_z_operator(nb::handle function);

// phase_circuit.cc
nb::object pauli_z_operator_to_circuit(Call& call);

// interpolation.cc
nb::object parameter_interpolate(Call& call);

// qaoa_object.cc: construction, the circuit pieces and the simulation.
nb::object qaoa_init(Call& call);
nb::object qaoa_init_circuit(Call& call);
nb::object qaoa_phase_circuit(Call& call);
nb::object qaoa_mixer_circuit(Call& call);
nb::object qaoa_qaoa_circuit(Call& call);
nb::object qaoa_run_qaoa_circuit(Call& call);

// calculate_energy.cc
nb::object qaoa_calculate_energy(Call& call);

// losses.cc
nb::object qaoa_loss_function_default(Call& call);
nb::object qaoa_loss_function_cvar(Call& call);
nb::object qaoa_loss_function_gibbs(Call& call);
nb::object qaoa_loss_function(Call& call);

// optimisation.cc
nb::object qaoa_check_bounds(Call& call);
nb::object qaoa_optimize_default(Call& call);
nb::object qaoa_optimize_interp(Call& call);
nb::object qaoa_check_layer_and_generate_initial_para(Call& call);
nb::object qaoa_run(Call& call);

}  // namespace qaoa_solver
