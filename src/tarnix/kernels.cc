#include "tarnix/kernels.h"

#include <utility>

#include "tarnix/complex_ops.h"
#include "tarnix/index_loops.h"
#include "tarnix/vector_loops.h"

namespace tarnix::kernels {

void apply_matrix(cplx* amps, int n, int target, std::uint64_t ctrl, const Matrix2& matrix) {
  const Coef m[4] = {coef(matrix[0]), coef(matrix[1]), coef(matrix[2]), coef(matrix[3])};
  loops::mix_pairs(m, loops::form_of(m), doubles(amps), n, target, ctrl);
}

void apply_diagonal(cplx* amps, int n, int target, std::uint64_t ctrl, cplx d0, cplx d1) {
  const std::uint64_t t = std::uint64_t{1} << target;
  if (d0 == cplx(1.0)) return apply_phase(amps, n, ctrl | t, d1);
  if (d1 == cplx(1.0)) {
    // d0 where the target is 0: scale the pairs' first amplitudes only.
    return loops::scale_pairs(coef(d0), Coef{1.0, 0.0}, doubles(amps), n, target, ctrl);
  }
  loops::scale_pairs(coef(d0), coef(d1), doubles(amps), n, target, ctrl);
}

void apply_phase(cplx* amps, int n, std::uint64_t ones, cplx phase) {
  loops::scale_where(coef(phase), doubles(amps), n, ones);
}

void apply_x(cplx* amps, int n, int target, std::uint64_t ctrl) {
  loops::swap_pairs(doubles(amps), n, target, ctrl);
}

void apply_swap(cplx* amps, int n, int q0, int q1, std::uint64_t ctrl) {
  const std::uint64_t b0 = std::uint64_t{1} << q0, b1 = std::uint64_t{1} << q1;
  for_each_run(n, ctrl | b0 | b1, [=](std::uint64_t base, std::uint64_t len) {
    cplx* x = amps + (base | ctrl) + b0;
    cplx* y = amps + (base | ctrl) + b1;
    for (std::uint64_t j = 0; j < len; ++j) std::swap(x[j], y[j]);
  });
}

}  // namespace tarnix::kernels
