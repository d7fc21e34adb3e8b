#include "tarnix/gate_op.h"

#include <bit>

namespace tarnix {
namespace {

std::uint64_t mask_of(const std::vector<int>& qubits) {
  std::uint64_t mask = 0;
  for (int q : qubits) mask |= std::uint64_t{1} << q;
  return mask;
}

}  // namespace

std::uint64_t GateOp::touched() const {
  std::uint64_t bits = ctrl_mask | (std::uint64_t{1} << q0);
  if (shape == Shape::Swap) bits |= std::uint64_t{1} << q1;
  return bits;
}

bool GateOp::is_cnot() const { return shape == Shape::Flip && std::popcount(ctrl_mask) == 1; }

GateOp::Shape shape_of(const Matrix2& m) {
  if (m[1] == cplx(0.0) && m[2] == cplx(0.0)) return GateOp::Shape::Diagonal;
  if (m[0] == cplx(0.0) && m[3] == cplx(0.0) && m[1] == cplx(1.0) && m[2] == cplx(1.0)) {
    return GateOp::Shape::Flip;
  }
  return GateOp::Shape::Dense;
}

GateOp lower_gate(const Gate& gate) {
  if (gate.kind == GateKind::SWAP) {
    return {GateOp::Shape::Swap, gate.qubits[0], gate.qubits[1], mask_of(gate.controls), {}};
  }
  const Matrix2 m = target_matrix(gate);
  return {shape_of(m), target_of(gate), -1, mask_of(control_qubits_of(gate)), m};
}

Matrix2 multiply(const Matrix2& m, const Matrix2& e) {
  return {m[0] * e[0] + m[1] * e[2], m[0] * e[1] + m[1] * e[3],
          m[2] * e[0] + m[3] * e[2], m[2] * e[1] + m[3] * e[3]};
}

}  // namespace tarnix
