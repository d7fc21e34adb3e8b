// The innermost loops of the kernels, over runs of amplitudes stored as (re, im) pairs
// of doubles. On x86-64 each is compiled twice, for AVX2 and for the baseline instruction
// set, and the loader picks the one the processor runs. Neither version contracts a
// multiplication and an addition into one instruction, so both give identical results.
#pragma once

#include <cstdint>

#include "tarnix/complex_ops.h"

namespace tarnix::loops {

// (x0[j], x1[j]) <- m (x0[j], x1[j]) for j < len, x0 and x1 separate runs of amplitudes.
void mix(const Coef* m, double* x0, double* x1, std::uint64_t len);
// The same for `len` neighbouring pairs: pair j is amplitudes 2j and 2j + 1 of `pairs`.
void mix_neighbours(const Coef* m, double* pairs, std::uint64_t len);
// x[j * stride] <- c x[j * stride] for j < len; a stride of 1 is a contiguous run.
void scale(Coef c, double* x, std::uint64_t len, std::uint64_t stride);
// x[j] <- x[j] factors[j] for j < len.
void multiply_by(double* x, const double* factors, std::uint64_t len);
// out[j] <- s in[j] for j < len.
void write_scaled(double* out, const double* in, Coef s, std::uint64_t len);

}  // namespace tarnix::loops
