#include "tarnix/layer_loops.h"

#include <cstring>

#include "tarnix/index_loops.h"
#include "tarnix/vector_clones.h"

// The vector helpers below are always inlined: no vector crosses a function boundary, so
// the calling-convention note about wide vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tarnix::loops {
namespace {

// Four amplitudes (re, im, re, im, ...); the operators act lane by lane.
using Vec = double __attribute__((vector_size(64)));

// An entry z of a matrix as the two vectors with which z * x = x * re + swapped(x) * im.
struct VecEntry {
  Vec re;  // (re z, re z, ...)
  Vec im;  // (-im z, im z, ...)
};
using VecMatrix = VecEntry[4];

TARNIX_INLINE Vec swapped(Vec x) { return Vec{x[1], x[0], x[3], x[2], x[5], x[4], x[7], x[6]}; }

TARNIX_INLINE Vec load(const double* p) {
  Vec v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

TARNIX_INLINE void store(double* p, Vec v) { std::memcpy(p, &v, sizeof(v)); }

// The products of complex_ops.h's mix, mix_real and mix_imaginary_off_diagonal, term for
// term: a - b*c is a + b*(-c) exactly, and sums of two terms do not depend on their order.
template <MatrixForm kForm>
TARNIX_INLINE void mix(const VecMatrix& m, Vec& x0, Vec& x1) {
  if constexpr (kForm == MatrixForm::Real) {
    const Vec y0 = x0 * m[0].re + x1 * m[1].re;
    x1 = x0 * m[2].re + x1 * m[3].re;
    x0 = y0;
  } else if constexpr (kForm == MatrixForm::ImaginaryOffDiagonal) {
    const Vec s0 = swapped(x0), s1 = swapped(x1);
    x0 = x0 * m[0].re + s1 * m[1].im;
    x1 = x1 * m[3].re + s0 * m[2].im;
  } else {
    const Vec s0 = swapped(x0), s1 = swapped(x1);
    const Vec y0 = (x0 * m[0].re + s0 * m[0].im) + (x1 * m[1].re + s1 * m[1].im);
    x1 = (x0 * m[2].re + s0 * m[2].im) + (x1 * m[3].re + s1 * m[3].im);
    x0 = y0;
  }
}

template <int kCount, MatrixForm kForm>
TARNIX_INLINE void mix_layer_of(const Coef (*matrices)[4], const int* targets, double* amps, int n) {
  constexpr int kGroup = 1 << kCount;
  VecMatrix m[kCount];
  std::uint64_t offset[kGroup] = {};
  std::uint64_t fixed = 0;
  for (int k = 0; k < kCount; ++k) {
    for (int e = 0; e < 4; ++e) {
      const Coef z = matrices[k][e];
      for (int lane = 0; lane < 8; lane += 2) {
        m[k][e].re[lane] = m[k][e].re[lane + 1] = z.re;
        m[k][e].im[lane] = -z.im;
        m[k][e].im[lane + 1] = z.im;
      }
    }
    fixed |= std::uint64_t{1} << targets[k];
    for (int g = 0; g < kGroup; ++g) {
      if ((g >> k) & 1) offset[g] += 2 * (std::uint64_t{1} << targets[k]);
    }
  }
  for_each_run(n, fixed, [&](std::uint64_t base, std::uint64_t len) {
    double* run = amps + 2 * base;
    for (std::uint64_t j = 0; j < 2 * len; j += 8) {
      // Fully unrolled, so that the group stays in registers.
      Vec x[kGroup];
#pragma GCC unroll 8
      for (int g = 0; g < kGroup; ++g) x[g] = load(run + offset[g] + j);
      // In the order of the one-by-one loops: matrix 0 on every pair, then matrix 1, ...
#pragma GCC unroll 3
      for (int k = 0; k < kCount; ++k) {
#pragma GCC unroll 8
        for (int g = 0; g < kGroup; ++g) {
          if (!((g >> k) & 1)) mix<kForm>(m[k], x[g], x[g | (1 << k)]);
        }
      }
#pragma GCC unroll 8
      for (int g = 0; g < kGroup; ++g) store(run + offset[g] + j, x[g]);
    }
  });
}

template <int kCount>
TARNIX_INLINE void mix_layer_of(const Coef (*matrices)[4], const int* targets, double* amps, int n) {
  MatrixForm form = form_of(matrices[0]);
  for (int k = 1; k < kCount; ++k) {
    if (form_of(matrices[k]) != form) form = MatrixForm::General;
  }
  switch (form) {
    case MatrixForm::Real: return mix_layer_of<kCount, MatrixForm::Real>(matrices, targets, amps, n);
    case MatrixForm::ImaginaryOffDiagonal:
      return mix_layer_of<kCount, MatrixForm::ImaginaryOffDiagonal>(matrices, targets, amps, n);
    case MatrixForm::General: return mix_layer_of<kCount, MatrixForm::General>(matrices, targets, amps, n);
  }
}

}  // namespace

TARNIX_VECTOR_CLONES
void mix_layer(const Coef (*matrices)[4], const int* targets, int count, double* amps, int n) {
  if (count == 2) return mix_layer_of<2>(matrices, targets, amps, n);
  mix_layer_of<3>(matrices, targets, amps, n);
}

}  // namespace tarnix::loops
