// vorededo_zaz.QAOA.qaoa: the QAOA solver. The definitions of the module's functions and of
// the methods of class QAOA, one group per file; module.cc binds them in the module's order.
#pragma once

#include "exact_readout.h"
#include "support/support.h"

// encoding.cc: binary variables and polynomials as Z operators.
extern const support::FunctionDef p_1_def;
extern const support::FunctionDef p_0_def;
extern const support::FunctionDef problem_to_z_operator_def;
// sorted(symbols, key=lambda s: s.name): the variable order of the solver. It is what the
// `sorted` looked up at the call returns, whatever its type: use it as a sequence.
nanobind::object symbols_by_name(nanobind::handle symbols);
// The Z operator of a sympy problem with `variables[i]` as variable i (every symbol of
// `problem` must be among them), made by the module global problem_to_z_operator as it is
// bound now; `norm` as problem_to_z_operator's.
nanobind::object sympy_problem_operator(support::Call& call, nanobind::handle problem, nanobind::handle variables,
                                        nanobind::handle norm);

// interpolation.cc
extern const support::FunctionDef parameter_interpolate_def;

// phase_circuit.cc
extern const support::FunctionDef pauli_z_operator_to_circuit_def;

// qaoa_object.cc: construction, the circuit builders and the simulation.
extern const char* const qaoa_class_doc;
extern const support::FunctionDef qaoa_init_def;
extern const support::FunctionDef init_circuit_def;
extern const support::FunctionDef phase_circuit_def;
extern const support::FunctionDef mixer_circuit_def;
extern const support::FunctionDef qaoa_circuit_def;
extern const support::FunctionDef run_qaoa_circuit_def;
// run_qaoa_circuit(self, gammas, betas, shots) up to its result. With
// `probabilities_suffice` (the caller alone sees the result), an exact run may come back as
// probabilities (read_exact_in_cpp).
Outcomes simulate_qaoa_circuit(support::Call& call, nanobind::handle self, nanobind::handle gammas,
                               nanobind::handle betas, nanobind::handle shots, bool probabilities_suffice);

// calculate_energy.cc
extern const support::FunctionDef calculate_energy_def;

// losses.cc
extern const support::FunctionDef loss_function_default_def;
extern const support::FunctionDef loss_function_cvar_def;
extern const support::FunctionDef loss_function_gibbs_def;
extern const support::FunctionDef loss_function_def;
// sorted(items, key=lambda item: item[1], reverse=True): by falling value, equal values in
// their order. It is what the `sorted` looked up at the call returns, whatever its type:
// walk it as an iterable.
nanobind::object by_falling_value(nanobind::handle items);

// optimisation.cc
extern const support::FunctionDef check_bounds_def;
extern const support::FunctionDef optimize_default_def;
extern const support::FunctionDef optimize_interp_def;
extern const support::FunctionDef check_layer_and_generate_initial_para_def;
extern const support::FunctionDef run_def;
