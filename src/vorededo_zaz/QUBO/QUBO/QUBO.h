// vorededo_zaz.QUBO.QUBO: quadratic binary models Q(x) = x^T A x + b·x + c and their two
// solvers. QuadraticBinary holds the coefficients (from a sympy expression or a dict),
// evaluates and searches them exhaustively, sizes a value register and writes Q(x) into it
// by phase encoding; QUBO_GAS_pelmar minimises by Grover adaptive search over that
// register, QUBO_QAOA by the QAOA solver.
#pragma once

#include "support/support.h"

extern const support::FunctionDef quadratic_func_to_coeff_def;
extern const support::ClassDef quadratic_binary_class;
extern const support::FunctionDef bit_to_list_def;
extern const support::FunctionDef get_index_def;
extern const support::FunctionDef pre_init_select_def;
extern const support::ClassDef qubo_gas_class;
extern const support::ClassDef qubo_qaoa_class;

namespace qubo {

namespace nb = nanobind;

// The methods of QuadraticBinary whose bodies live beside their concept; the class
// (quadratic_binary.cc) defines them.
nb::object query_qnumber(support::Call& call, nb::handle self);               // value_register.cc
nb::object cir(support::Call& call, nb::handle self, nb::handle q_key, nb::handle q_res);
nb::object function_value(support::Call& call, nb::handle self, nb::handle var_array);  // evaluation.cc
nb::object qubobytraversal(support::Call& call, nb::handle self);             // traversal.cc

// The weight of variable i's own term: linear[i] + quadratic[i][i], where a `linear` or a
// `quadratic` of None (set on a model after construction) contributes nothing.
nb::object diagonal_weight(nb::handle linear, nb::handle quadratic, Py_ssize_t i);

}  // namespace qubo
