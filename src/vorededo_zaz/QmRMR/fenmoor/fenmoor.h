// vorededo_zaz.QmRMR.fenmoor: quantum mRMR feature selection. A weight-preserving ansatz
// over one qubit per feature, its expected quadratic objective as the loss, an SPSA loop of
// its own, the ranking of the selected subsets, and plotting helpers.
#pragma once

#include <optional>

#include "support/support.h"

extern const support::FunctionDef plot_bar_def;
extern const support::FunctionDef plot_loss_def;
extern const support::FunctionDef control_def;

extern const char* const kSPSAOptimizerDoc;
extern const support::FunctionDef spsa_init_def;
extern const support::FunctionDef spsa_optimize_def;

// The methods of Feature_Selection, in the order of definition.
extern const char* const kFeatureSelectionDoc;
extern const support::FunctionDef feature_selection_init_def;
extern const support::FunctionDef circuit_def;
extern const support::FunctionDef get_theory_def;
extern const support::FunctionDef cal_loss_def;
extern const support::FunctionDef select_key_def;
extern const support::FunctionDef get_his_res_def;

// The two expected terms of cal_loss, as its loop over the outcomes leaves them.
struct LossTerms {
  double loss1;  // the negated expected linear term
  double loss2;  // the expected quadratic term
};

// cal_loss's terms from the C(n, k) outcomes that can have a probability, computed in C++,
// while that gives the Python road's very numbers; nullopt otherwise (nothing observable
// has happened then).
std::optional<LossTerms> weight_subspace_loss(support::Call& call, nanobind::handle self, nanobind::handle para);
