// The fidelity kernel computed from the encoded states, for k_kernel's direct road.
//
// cir_real on two qubits takes |00⟩ to a state ψ(c) of four amplitudes, and dist(x, y) is
// the all-zero probability after ψ(x)'s circuit and the inverse of ψ(y)'s: |⟨ψ(y)|ψ(x)⟩|².
// So a whole kernel matrix is |Ψ_X Ψ_Yᴴ|², entry by entry, with one state per row.
#pragma once

#include "support/support.h"

namespace qsvr {

// The fidelity of every row of `xs` with every row of `ys` (their first two features),
// row-major into `out`, clamped into [0, 1] as the simulator's probabilities are. Stops on
// Ctrl-C (needs the GIL).
void fidelity_matrix(const support::py::FloatRows& xs, const support::py::FloatRows& ys, double* out);

}  // namespace qsvr
