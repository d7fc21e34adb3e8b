// A list of gates compiled once into kernels: controls resolved to bit masks,
// inversion applied, identities dropped, and each gate routed to the kernel of its shape.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnix/gate.h"

namespace tarnix {

struct Kernel {
  enum class Shape : std::uint8_t { Matrix, Diagonal, PauliX, Swap };
  Shape shape;
  int q0;  // target (Swap: first qubit)
  int q1;  // Swap: second qubit
  std::uint64_t ctrl_mask;
  Matrix2 m;  // Matrix: the 2x2; Diagonal: m[0] and m[3]
};

class CompiledCircuit {
 public:
  CompiledCircuit() = default;
  explicit CompiledCircuit(const std::vector<Gate>& gates);

  void add(const Gate& gate);
  // Applies every kernel in order to a state of n qubits (n above every qubit used).
  void apply(cplx* amps, int n) const;
  const std::vector<Kernel>& kernels() const { return kernels_; }

 private:
  std::vector<Kernel> kernels_;
};

Kernel compile_gate(const Gate& gate);

}  // namespace tarnix
