// vorededo_zaz.QSVD.QSVD: variational singular value decomposition. The class SVD
// amplitude-encodes a real matrix on a row and a column register, trains an RY/CNOT ansatz
// on each register to diagonalise it, and reads singular values and vectors back.
#pragma once

#include <optional>

#include "support/support.h"

// The methods of SVD, each defined beside its body; module.cc makes the class of them.
extern const support::FunctionDef svd_init_def;
extern const support::FunctionDef svd_cir_def;
extern const support::FunctionDef svd_loss_def;
extern const support::FunctionDef svd_QSVD_min_def;
extern const support::FunctionDef svd_return_diag_def;
extern const support::FunctionDef svd_max_eig_def;

namespace qsvd {

namespace nb = nanobind;

// loss(self, ls, return_type) computed on the real amplitude array, when that cannot be
// told from the road through the SDK (direct_loss.cc); nullopt when it could, before
// anything observable happened.
std::optional<nb::object> direct_loss(support::Call& call, nb::handle self, nb::handle ls, nb::handle return_type);

}  // namespace qsvd
