// A gate resolved for simulation: its controls as a bit mask, its inversion applied, and
// its operator classified by shape (dense, diagonal, bit flip, or swap of two qubits).
#pragma once

#include <cstdint>

#include "tarnix/gate.h"

namespace tarnix {

struct GateOp {
  enum class Shape : std::uint8_t { Dense, Diagonal, Flip, Swap };
  Shape shape;
  int q0;  // target (Swap: first qubit)
  int q1;  // Swap: second qubit, else -1
  std::uint64_t ctrl_mask;
  Matrix2 m;  // the 2x2 on the target (Dense, Diagonal, Flip)

  // Every qubit the operation reads or changes, as bits.
  std::uint64_t touched() const;
  bool is_single_qubit() const { return shape != Shape::Swap && ctrl_mask == 0; }
  bool is_cnot() const;
};

// The gate must not be an identity (Gate::is_identity).
GateOp lower_gate(const Gate& gate);

// The shape of a one-qubit operator: Diagonal and Flip only when exactly so.
GateOp::Shape shape_of(const Matrix2& m);

// m * earlier: the operator of `earlier` followed by `m`.
Matrix2 multiply(const Matrix2& m, const Matrix2& earlier);

}  // namespace tarnix
