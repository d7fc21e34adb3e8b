#include "tarnix/reference_engine.h"

#include <atomic>
#include <utility>

#include "tarnix/index_loops.h"

namespace tarnix {
namespace {

std::atomic<bool> reference_enabled{false};

// Calls body(base) for every index whose fixed bits are 0; base | ctrl_mask is then the
// index with all controls set and the targets 0.
template <class Body>
void for_each_base(int n, std::uint64_t fixed_mask, Body body) {
  const BitSpreader spread(fixed_mask);
  const std::uint64_t count = (std::uint64_t{1} << n) >> spread.count();
  for (std::uint64_t k = 0; k < count; ++k) body(spread(k));
}

void apply_controlled_matrix(cplx* a, int n, int target, std::uint64_t ctrl, const Matrix2& m) {
  const std::uint64_t t = std::uint64_t{1} << target;
  for_each_base(n, ctrl | t, [=](std::uint64_t base) {
    const std::uint64_t i0 = base | ctrl, i1 = i0 | t;
    const cplx x0 = a[i0], x1 = a[i1];
    a[i0] = m[0] * x0 + m[1] * x1;
    a[i1] = m[2] * x0 + m[3] * x1;
  });
}

void apply_controlled_swap(cplx* a, int n, int q0, int q1, std::uint64_t ctrl) {
  const std::uint64_t b0 = std::uint64_t{1} << q0, b1 = std::uint64_t{1} << q1;
  for_each_base(n, ctrl | b0 | b1, [=](std::uint64_t base) {
    const std::uint64_t i = base | ctrl;
    std::swap(a[i | b0], a[i | b1]);
  });
}

}  // namespace

void set_reference_engine(bool enabled) { reference_enabled = enabled; }

bool reference_engine_enabled() { return reference_enabled; }

void apply_one_by_one(const std::vector<GateOp>& ops, cplx* amps, int n, InterruptionMeter& meter) {
  for (const GateOp& op : ops) {
    meter.credit(std::uint64_t{1} << n);
    if (op.shape == GateOp::Shape::Swap) {
      apply_controlled_swap(amps, n, op.q0, op.q1, op.ctrl_mask);
    } else {
      apply_controlled_matrix(amps, n, op.q0, op.ctrl_mask, op.m);
    }
  }
}

}  // namespace tarnix
