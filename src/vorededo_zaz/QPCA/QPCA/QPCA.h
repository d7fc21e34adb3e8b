// vorededo_zaz.QPCA.QPCA: principal component analysis of two-feature data with a sampled
// five-qubit phase-estimation circuit. The definitions of the module, one group per file.
#pragma once

#include "support/support.h"

// `n == count`, the builders' test of the number of features (2.0 counts as 2).
inline bool has_features(nanobind::handle n, long long count) {
  return support::py::eq(n, support::py::integer(count));
}

// The simulator wrapper and the program helpers (machine.cc).
extern const support::ClassDef QMachine_class;
extern const support::FunctionDef init_cir_def;
extern const support::FunctionDef measure_cir_def;

// The forward and reverse phase-estimation stages (phase_estimation.cc).
extern const support::FunctionDef phase_estimation_cir_def;
extern const support::FunctionDef phase_estimation_reverse_cir_def;

// The transition, flag and reverse transition circuits (transition.cc).
extern const support::FunctionDef transition_cir_def;
extern const support::FunctionDef cnot_cir_def;
extern const support::FunctionDef transition_reverse_cir_def;

// Centring, the scatter matrix and the analysis itself (analysis.cc).
extern const support::FunctionDef preprocessing_def;
extern const support::FunctionDef qpca_def;
