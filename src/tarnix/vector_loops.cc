#include "tarnix/vector_loops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define TARNIX_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TARNIX_VECTOR_CLONES
#endif

namespace tarnix::loops {
TARNIX_VECTOR_CLONES
void mix(const Coef* m, double* __restrict x0, double* __restrict x1, std::uint64_t len) {
  const Coef own[4] = {m[0], m[1], m[2], m[3]};
  for (std::uint64_t j = 0; j < len; ++j) tarnix::mix(own, x0 + 2 * j, x1 + 2 * j);
}

TARNIX_VECTOR_CLONES
void mix_neighbours(const Coef* m, double* __restrict pairs, std::uint64_t len) {
  const Coef own[4] = {m[0], m[1], m[2], m[3]};
  for (std::uint64_t j = 0; j < len; ++j) tarnix::mix(own, pairs + 4 * j, pairs + 4 * j + 2);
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

}  // namespace tarnix::loops
