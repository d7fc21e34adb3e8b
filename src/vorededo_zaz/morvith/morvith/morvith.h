// vorededo_zaz.morvith.morvith: sparse state encoding. QSpare_Code keeps the largest
// Walsh-Hadamard or Fourier coefficients of the amplitude vector of a probability vector,
// encodes them on qubits and transforms back on the circuit.
#pragma once

#include <optional>

#include "support/support.h"

// The methods of QSpare_Code, in the order of definition.
extern const support::FunctionDef qspare_init_def;
extern const support::FunctionDef select_top_n_complex_numbers_def;
extern const support::FunctionDef transform_def;
extern const support::FunctionDef quantum_cir_def;
extern const support::FunctionDef quantum_res_def;
extern const char* const kQSpareCodeDoc;

// `if self.mode == name:` (the comparison's own truth, as an `if` takes it).
bool mode_is(nanobind::handle self, const char* name);

// What quantum_cir's first two steps give in mode "walsh" (the retained coefficients as a
// float64 array), computed in double precision instead of through sympy, while that cannot
// differ: nullopt when anything the Python road would call or read is not the original.
std::optional<nanobind::object> sparse_walsh_coefficients(support::Call& call, nanobind::handle self);
