// Complex arithmetic for the kernels, written out on (re, im) pairs of doubles:
// std::complex's operator* calls a NaN-repairing library routine that keeps loops from
// being vectorised. The formulas are the textbook ones, so results do not depend on how
// the loops are compiled.
#pragma once

#include "tarnix/gate.h"

namespace tarnix {

struct Coef {
  double re, im;
};

inline Coef coef(cplx z) { return {z.real(), z.imag()}; }

inline double* doubles(cplx* amps) { return reinterpret_cast<double*>(amps); }
inline const double* doubles(const cplx* amps) { return reinterpret_cast<const double*>(amps); }

// x <- x * c, for x an (re, im) pair.
inline void multiply(double* x, Coef c) {
  const double re = x[0], im = x[1];
  x[0] = re * c.re - im * c.im;
  x[1] = re * c.im + im * c.re;
}

// (x0, x1) <- (m00 x0 + m01 x1, m10 x0 + m11 x1), m in row-major order.
inline void mix(const Coef* m, double* x0, double* x1) {
  const double a = x0[0], b = x0[1], c = x1[0], d = x1[1];
  x0[0] = (m[0].re * a - m[0].im * b) + (m[1].re * c - m[1].im * d);
  x0[1] = (m[0].re * b + m[0].im * a) + (m[1].re * d + m[1].im * c);
  x1[0] = (m[2].re * a - m[2].im * b) + (m[3].re * c - m[3].im * d);
  x1[1] = (m[2].re * b + m[2].im * a) + (m[3].re * d + m[3].im * c);
}

// The same for a matrix whose entries are real (H, RY): half the products.
inline void mix_real(const Coef* m, double* x0, double* x1) {
  const double a = x0[0], b = x0[1], c = x1[0], d = x1[1];
  x0[0] = m[0].re * a + m[1].re * c;
  x0[1] = m[0].re * b + m[1].re * d;
  x1[0] = m[2].re * a + m[3].re * c;
  x1[1] = m[2].re * b + m[3].re * d;
}

// The same for a matrix with a real diagonal and an imaginary anti-diagonal (RX).
inline void mix_imaginary_off_diagonal(const Coef* m, double* x0, double* x1) {
  const double a = x0[0], b = x0[1], c = x1[0], d = x1[1];
  x0[0] = m[0].re * a - m[1].im * d;
  x0[1] = m[0].re * b + m[1].im * c;
  x1[0] = m[3].re * c - m[2].im * b;
  x1[1] = m[3].re * d + m[2].im * a;
}

}  // namespace tarnix
