// In-place kernels on 2^n amplitudes (qubit k is bit k of an index), one per shape of
// operation; they run on the calling thread (the engine applies them to blocks of the
// state, see sweep.h). A control mask holds the control qubits' bits: a kernel visits only
// the amplitudes whose control bits are all 1. The caller guarantees that targets and
// controls are distinct qubits below n; kernels check nothing.
#pragma once

#include <cstdint>

#include "tarnix/gate.h"

namespace tarnix::kernels {

void apply_matrix(cplx* amps, int n, int target, std::uint64_t ctrl_mask, const Matrix2& m);
void apply_diagonal(cplx* amps, int n, int target, std::uint64_t ctrl_mask, cplx d0, cplx d1);
// Multiplies by `phase` every amplitude whose `ones` bits are all 1.
void apply_phase(cplx* amps, int n, std::uint64_t ones, cplx phase);
void apply_x(cplx* amps, int n, int target, std::uint64_t ctrl_mask);
void apply_swap(cplx* amps, int n, int q0, int q1, std::uint64_t ctrl_mask);

}  // namespace tarnix::kernels
