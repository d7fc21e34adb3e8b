#include "tarnix/layer_loops.h"

#include <cstring>

#include "tarnix/index_loops.h"
#include "tarnix/vector_clones.h"

// The vector helpers below are always inlined: no vector crosses a function boundary, so
// the calling-convention warning about wide vectors returned does not apply. They take
// vectors by reference: GCC's note on the ABI of 64-byte aligned parameters passed by value
// ignores the pragma, and the copies of such parameters, inlined many times over into
// mix_layer, outgrow GCC's variable tracking in builds with debug information.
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

// Sets the two lanes of amplitude `lane / 2` of the entry to z.
TARNIX_INLINE void set_lanes(VecEntry& e, int lane, Coef z) {
  e.re[lane] = e.re[lane + 1] = z.re;
  e.im[lane] = -z.im;
  e.im[lane + 1] = z.im;
}

TARNIX_INLINE Vec swapped(const Vec& x) { return Vec{x[1], x[0], x[3], x[2], x[5], x[4], x[7], x[6]}; }

TARNIX_INLINE Vec load(const double* p) {
  Vec v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

TARNIX_INLINE void store(double* p, const Vec& v) { std::memcpy(p, &v, sizeof(v)); }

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

// A matrix on target 0 or 1 mixes the amplitudes inside each vector: every amplitude with
// its partner (the one whose index differs in the target bit), the amplitude times its own
// diagonal entry (a) plus the partner times the off-diagonal entry of its row (b).
struct InVectorMatrix {
  VecEntry a;
  VecEntry b;
};

InVectorMatrix in_vector_matrix(const Coef* m, int target) {
  InVectorMatrix v;
  for (int lane = 0; lane < 8; lane += 2) {
    const bool second = ((lane / 2) >> target) & 1;  // the amplitude is its pair's x1
    set_lanes(v.a, lane, second ? m[3] : m[0]);
    set_lanes(v.b, lane, second ? m[2] : m[1]);
  }
  return v;
}

template <int kTarget>
TARNIX_INLINE Vec partners(const Vec& x) {
  if constexpr (kTarget == 0) return Vec{x[2], x[3], x[0], x[1], x[6], x[7], x[4], x[5]};
  return Vec{x[4], x[5], x[6], x[7], x[0], x[1], x[2], x[3]};
}

// The products of mix<kForm> for the amplitude x0 or x1 that each lane holds; the two
// terms of a sum are added in the other order for x1, which gives the same sum.
template <int kTarget, MatrixForm kForm>
TARNIX_INLINE void mix_in_vector(const InVectorMatrix& m, Vec& x) {
  const Vec p = partners<kTarget>(x);
  if constexpr (kForm == MatrixForm::Real) {
    x = x * m.a.re + p * m.b.re;
  } else if constexpr (kForm == MatrixForm::ImaginaryOffDiagonal) {
    x = x * m.a.re + swapped(p) * m.b.im;
  } else {
    x = (x * m.a.re + swapped(x) * m.a.im) + (p * m.b.re + swapped(p) * m.b.im);
  }
}

// Which in-vector matrices lead a layer: none, one on target 0, one on target 1, or one on
// target 0 followed by one on target 1.
enum class InVector : std::uint8_t { None, Target0, Target1, Targets01 };

InVector in_vector_of(const int* targets, int count) {
  if (count == 0 || targets[0] >= kMinLayerTarget) return InVector::None;
  if (targets[0] == 1) return InVector::Target1;
  return count > 1 && targets[1] == 1 ? InVector::Targets01 : InVector::Target0;
}

constexpr int in_vector_count(InVector v) {
  return v == InVector::None ? 0 : v == InVector::Targets01 ? 2 : 1;
}

template <int kCount, MatrixForm kForm, InVector kIn>
TARNIX_INLINE void mix_layer_of(const Coef (*all_matrices)[4], const int* all_targets, double* amps, int n) {
  constexpr int kLow = in_vector_count(kIn);
  InVectorMatrix low[kLow > 0 ? kLow : 1];
  for (int k = 0; k < kLow; ++k) low[k] = in_vector_matrix(all_matrices[k], all_targets[k]);
  const Coef (*matrices)[4] = all_matrices + kLow;
  const int* targets = all_targets + kLow;
  constexpr int kGroup = 1 << kCount;
  VecMatrix m[kCount > 0 ? kCount : 1];
  std::uint64_t offset[kGroup] = {};
  std::uint64_t fixed = 0;
  for (int k = 0; k < kCount; ++k) {
    for (int e = 0; e < 4; ++e) {
      for (int lane = 0; lane < 8; lane += 2) set_lanes(m[k][e], lane, matrices[k][e]);
    }
    fixed |= std::uint64_t{1} << targets[k];
    for (int g = 0; g < kGroup; ++g) {
      if ((g >> k) & 1) offset[g] += 2 * (std::uint64_t{1} << targets[k]);
    }
  }
  for_each_run(n, fixed, [&](std::uint64_t base, std::uint64_t len) TARNIX_INLINE_LAMBDA {
    double* run = amps + 2 * base;
    for (std::uint64_t j = 0; j < 2 * len; j += 8) {
      // Fully unrolled, so that the group stays in registers.
      Vec x[kGroup];
#pragma GCC unroll 8
      for (int g = 0; g < kGroup; ++g) x[g] = load(run + offset[g] + j);
      // In the order of the one-by-one loops: the in-vector matrices first, then matrix 0
      // on every pair, then matrix 1, ...
#pragma GCC unroll 8
      for (int g = 0; g < kGroup; ++g) {
        if constexpr (kIn == InVector::Target0 || kIn == InVector::Targets01) mix_in_vector<0, kForm>(low[0], x[g]);
        if constexpr (kIn == InVector::Target1) mix_in_vector<1, kForm>(low[0], x[g]);
        if constexpr (kIn == InVector::Targets01) mix_in_vector<1, kForm>(low[1], x[g]);
      }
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

template <int kCount, InVector kIn>
TARNIX_INLINE void mix_layer_of(const Coef (*matrices)[4], const int* targets, double* amps, int n) {
  constexpr int kAll = kCount + in_vector_count(kIn);
  MatrixForm form = form_of(matrices[0]);
  for (int k = 1; k < kAll; ++k) {
    if (form_of(matrices[k]) != form) form = MatrixForm::General;
  }
  switch (form) {
    case MatrixForm::Real: return mix_layer_of<kCount, MatrixForm::Real, kIn>(matrices, targets, amps, n);
    case MatrixForm::ImaginaryOffDiagonal:
      return mix_layer_of<kCount, MatrixForm::ImaginaryOffDiagonal, kIn>(matrices, targets, amps, n);
    case MatrixForm::General: return mix_layer_of<kCount, MatrixForm::General, kIn>(matrices, targets, amps, n);
  }
}

template <InVector kIn>
TARNIX_INLINE void mix_layer_with(const Coef (*matrices)[4], const int* targets, int count, double* amps, int n) {
  switch (count - in_vector_count(kIn)) {
    case 0: return mix_layer_of<0, kIn>(matrices, targets, amps, n);
    case 1: return mix_layer_of<1, kIn>(matrices, targets, amps, n);
    case 2: return mix_layer_of<2, kIn>(matrices, targets, amps, n);
    default: return mix_layer_of<3, kIn>(matrices, targets, amps, n);
  }
}

}  // namespace

TARNIX_VECTOR_CLONES
void mix_layer(const Coef (*matrices)[4], const int* targets, int count, double* amps, int n) {
  switch (in_vector_of(targets, count)) {
    case InVector::None: return mix_layer_with<InVector::None>(matrices, targets, count, amps, n);
    case InVector::Target0: return mix_layer_with<InVector::Target0>(matrices, targets, count, amps, n);
    case InVector::Target1: return mix_layer_with<InVector::Target1>(matrices, targets, count, amps, n);
    case InVector::Targets01: return mix_layer_with<InVector::Targets01>(matrices, targets, count, amps, n);
  }
}

}  // namespace tarnix::loops
