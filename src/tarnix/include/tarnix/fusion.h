// Compiles a list of gate operations into fewer passes over the state (which sweeps then
// apply block by block, see sweep.h):
// - runs of diagonal gates, controlled ones included, also through CNOT ladders whose
//   product is diagonal, become one PhaseRunPass;
// - one-qubit gates are held per qubit and multiplied together until another gate on that
//   qubit needs them; the held matrices that a gate needs are then written out, the
//   diagonal ones together in one diagonal pass, each other one as a pass of its own;
// - on a fresh |0...0> register, the matrices held before the first pass make a product
//   state, which is written directly (H on every qubit gives the uniform state).
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "tarnix/gate_op.h"
#include "tarnix/phase_factor.h"
#include "tarnix/product_state.h"

namespace tarnix {

struct MatrixPass {
  int target;
  std::uint64_t ctrl_mask;
  Matrix2 m;
};
struct DiagonalGatePass {
  int target;
  std::uint64_t ctrl_mask;
  cplx d0, d1;
};
struct FlipPass {
  int target;
  std::uint64_t ctrl_mask;
};
struct SwapPass {
  int q0, q1;
  std::uint64_t ctrl_mask;
};
struct ProductStatePass {
  std::vector<Column> columns;  // one per qubit of the register
};
struct PhaseRunPass {
  std::vector<PhaseFactor> factors;
};

using Pass = std::variant<MatrixPass, DiagonalGatePass, FlipPass, SwapPass, ProductStatePass,
                          PhaseRunPass>;

// `from_zero_state`: the passes will only be applied to a fresh |0...0> state of n qubits.
std::vector<Pass> fuse(const std::vector<GateOp>& ops, int n, bool from_zero_state);

}  // namespace tarnix
