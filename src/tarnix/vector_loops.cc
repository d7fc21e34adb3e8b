#include "tarnix/vector_loops.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tarnix/index_loops.h"
#include "tarnix/vector_clones.h"


namespace tarnix::loops {
namespace {

// Pairs whose x1 lies 2^target amplitudes after x0, visited in runs (see index_loops.h).
// Targets 0 to 2 without controls make groups of 2, 4 or 8 amplitudes, whose fixed-size
// inner loops the compiler vectorises across the pairs of a group.
template <std::uint64_t kHalf, class Pair>
TARNIX_INLINE void for_pair_groups(double* d, int n, Pair pair) {
  const std::uint64_t groups = (std::uint64_t{1} << n) / (2 * kHalf);
  for (std::uint64_t g = 0; g < groups; ++g) {
    double* x0 = d + 4 * kHalf * g;
    for (std::uint64_t k = 0; k < kHalf; ++k) pair(x0 + 2 * k, x0 + 2 * (kHalf + k));
  }
}

// Two runs of `len` pairs that do not overlap, which lets the compiler vectorise the loop.
template <class Pair>
TARNIX_INLINE void for_run_pairs(double* __restrict x0, double* __restrict x1, std::uint64_t len, Pair pair) {
  for (std::uint64_t j = 0; j < len; ++j) pair(x0 + 2 * j, x1 + 2 * j);
}

template <class Pair>
TARNIX_INLINE void for_pairs(double* d, int n, int target, std::uint64_t ctrl, Pair pair) {
  if (ctrl == 0 && target <= 2) {
    if (target == 0) return for_pair_groups<1>(d, n, pair);
    if (target == 1) return for_pair_groups<2>(d, n, pair);
    return for_pair_groups<4>(d, n, pair);
  }
  const std::uint64_t t = std::uint64_t{1} << target;
  for_each_run(n, ctrl | t, [&](std::uint64_t base, std::uint64_t len) TARNIX_INLINE_LAMBDA {
    double* x0 = d + 2 * (base | ctrl);
    for_run_pairs(x0, x0 + 2 * t, len, pair);
  });
}

inline void swap_amplitudes(double* x, double* y) {
  const double re = x[0], im = x[1];
  x[0] = y[0];
  x[1] = y[1];
  y[0] = re;
  y[1] = im;
}

}  // namespace

MatrixForm form_of(const Coef* m) {
  if (m[0].im == 0.0 && m[1].im == 0.0 && m[2].im == 0.0 && m[3].im == 0.0) return MatrixForm::Real;
  if (m[0].im == 0.0 && m[3].im == 0.0 && m[1].re == 0.0 && m[2].re == 0.0) {
    return MatrixForm::ImaginaryOffDiagonal;
  }
  return MatrixForm::General;
}

TARNIX_VECTOR_CLONES
void mix_pairs(const Coef* m, MatrixForm form, double* amps, int n, int target, std::uint64_t ctrl) {
  const Coef own[4] = {m[0], m[1], m[2], m[3]};
  switch (form) {
    case MatrixForm::Real:
      return for_pairs(amps, n, target, ctrl, [own](double* x0, double* x1) TARNIX_INLINE_LAMBDA { mix_real(own, x0, x1); });
    case MatrixForm::ImaginaryOffDiagonal:
      return for_pairs(amps, n, target, ctrl,
                       [own](double* x0, double* x1) TARNIX_INLINE_LAMBDA { mix_imaginary_off_diagonal(own, x0, x1); });
    case MatrixForm::General:
      return for_pairs(amps, n, target, ctrl, [own](double* x0, double* x1) TARNIX_INLINE_LAMBDA { mix(own, x0, x1); });
  }
}

TARNIX_VECTOR_CLONES
void scale_pairs(Coef c0, Coef c1, double* amps, int n, int target, std::uint64_t ctrl) {
  for_pairs(amps, n, target, ctrl, [=](double* x0, double* x1) TARNIX_INLINE_LAMBDA {
    multiply(x0, c0);
    multiply(x1, c1);
  });
}

TARNIX_VECTOR_CLONES
void swap_pairs(double* amps, int n, int target, std::uint64_t ctrl) {
  for_pairs(amps, n, target, ctrl, [](double* x0, double* x1) TARNIX_INLINE_LAMBDA { swap_amplitudes(x0, x1); });
}

TARNIX_VECTOR_CLONES
void scale_where(Coef c, double* amps, int n, std::uint64_t ones) {
  // The lowest `low` bits are all required: each stretch of 2^low amplitudes holds exactly
  // one amplitude to change, its last.
  const int low = std::countr_one(ones);
  const std::uint64_t stretch_ones = ones >> low;
  const std::uint64_t last = (std::uint64_t{1} << low) - 1;
  for_each_run(n - low, stretch_ones, [&](std::uint64_t base, std::uint64_t len) TARNIX_INLINE_LAMBDA {
    double* x = amps + 2 * (((base | stretch_ones) << low) | last);
    for (std::uint64_t j = 0; j < len; ++j) multiply(x + (2 * j << low), c);
  });
}

TARNIX_VECTOR_CLONES
void scale(Coef c, double* __restrict x, std::uint64_t len, std::uint64_t stride) {
  if (stride == 1) {
    for (std::uint64_t j = 0; j < len; ++j) multiply(x + 2 * j, c);
  } else {
    for (std::uint64_t j = 0; j < len; ++j) multiply(x + 2 * j * stride, c);
  }
}

TARNIX_VECTOR_CLONES
void multiply_by(double* __restrict x, const double* __restrict factors, std::uint64_t len) {
  for (std::uint64_t j = 0; j < len; ++j) multiply(x + 2 * j, Coef{factors[2 * j], factors[2 * j + 1]});
}

TARNIX_VECTOR_CLONES
void write_scaled(double* __restrict out, const double* __restrict in, Coef s, std::uint64_t len) {
  for (std::uint64_t j = 0; j < len; ++j) {
    out[2 * j] = in[2 * j];
    out[2 * j + 1] = in[2 * j + 1];
    multiply(out + 2 * j, s);
  }
}

void stream_out(double* out, const double* in, std::uint64_t len) {
#if defined(__SSE2__)
  for (std::uint64_t j = 0; j < len; ++j) _mm_stream_pd(out + 2 * j, _mm_load_pd(in + 2 * j));
#else
  std::memcpy(out, in, len * 2 * sizeof(double));
#endif
}

void finish_streaming() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace tarnix::loops
