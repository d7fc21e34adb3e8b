#include "tarnix/compiled_circuit.h"

#include "tarnix/kernels.h"

namespace tarnix {
namespace {

std::uint64_t mask_of(const std::vector<int>& qubits) {
  std::uint64_t mask = 0;
  for (int q : qubits) mask |= 1ull << q;
  return mask;
}

Kernel::Shape shape_of(const Matrix2& m) {
  if (m[1] == cplx(0.0) && m[2] == cplx(0.0)) return Kernel::Shape::Diagonal;
  if (m[0] == cplx(0.0) && m[3] == cplx(0.0) && m[1] == cplx(1.0) && m[2] == cplx(1.0)) {
    return Kernel::Shape::PauliX;
  }
  return Kernel::Shape::Matrix;
}

}  // namespace

Kernel compile_gate(const Gate& gate) {
  if (gate.kind == GateKind::SWAP) {
    return {Kernel::Shape::Swap, gate.qubits[0], gate.qubits[1], mask_of(gate.controls), {}};
  }
  const Matrix2 m = target_matrix(gate);
  return {shape_of(m), target_of(gate), -1, mask_of(control_qubits_of(gate)), m};
}

CompiledCircuit::CompiledCircuit(const std::vector<Gate>& gates) {
  kernels_.reserve(gates.size());
  for (const Gate& g : gates) add(g);
}

void CompiledCircuit::add(const Gate& gate) {
  if (!gate.is_identity()) kernels_.push_back(compile_gate(gate));
}

void CompiledCircuit::apply(cplx* amps, int n) const {
  for (const Kernel& k : kernels_) {
    switch (k.shape) {
      case Kernel::Shape::Matrix: kernels::apply_matrix(amps, n, k.q0, k.ctrl_mask, k.m); break;
      case Kernel::Shape::Diagonal:
        kernels::apply_diagonal(amps, n, k.q0, k.ctrl_mask, k.m[0], k.m[3]);
        break;
      case Kernel::Shape::PauliX: kernels::apply_x(amps, n, k.q0, k.ctrl_mask); break;
      case Kernel::Shape::Swap: kernels::apply_swap(amps, n, k.q0, k.q1, k.ctrl_mask); break;
    }
  }
}

}  // namespace tarnix
