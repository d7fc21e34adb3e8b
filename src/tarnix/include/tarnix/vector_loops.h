// The innermost loops of the kernels, over amplitudes stored as (re, im) pairs of doubles,
// each compiled once per instruction set (see vector_clones.h).
#pragma once

#include <cstdint>

#include "tarnix/complex_ops.h"
#include "tarnix/gate.h"

namespace tarnix::loops {

// Which entries of a 2x2 matrix may have nonzero real and imaginary parts: the loops of
// the special forms leave out the products with zeros.
enum class MatrixForm : std::uint8_t {
  General,
  Real,                  // every entry real (H, RY)
  ImaginaryOffDiagonal,  // real diagonal, imaginary anti-diagonal (RX)
};

MatrixForm form_of(const Coef* m);

// The pair loops visit, in a state of 2^n amplitudes, every pair (x0, x1) of amplitudes
// whose indices differ in bit `target` only (x0's is 0) and whose `ctrl` bits are all 1.

// (x0, x1) <- m (x0, x1).
void mix_pairs(const Coef* m, MatrixForm form, double* amps, int n, int target, std::uint64_t ctrl);
// (x0, x1) <- (c0 x0, c1 x1).
void scale_pairs(Coef c0, Coef c1, double* amps, int n, int target, std::uint64_t ctrl);
// (x0, x1) <- (x1, x0).
void swap_pairs(double* amps, int n, int target, std::uint64_t ctrl);
// x <- c x for every amplitude of the 2^n whose `ones` bits are all 1.
void scale_where(Coef c, double* amps, int n, std::uint64_t ones);
// x[j * stride] <- c x[j * stride] for j < len; a stride of 1 is a contiguous run.
void scale(Coef c, double* x, std::uint64_t len, std::uint64_t stride);
// x[j] <- x[j] factors[j] for j < len.
void multiply_by(double* x, const double* factors, std::uint64_t len);
// out[j] <- in[j] for j < len amplitudes, written past the caches where the processor
// can (out and in 16-byte aligned); finish_streaming() orders these writes before any later
// write of the thread, which must happen before another thread reads them.
void stream_out(double* out, const double* in, std::uint64_t len);
void finish_streaming();
// out[j] <- s in[j] for j < len.
void write_scaled(double* out, const double* in, Coef s, std::uint64_t len);

}  // namespace tarnix::loops
