// A product state of one-qubit states, written block by block: on a fresh |0...0>
// register the one-qubit gates before any other gate make one (H on every qubit gives the
// uniform state), and writing it costs one pass instead of one per qubit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tarnix/gate.h"

namespace tarnix {

// A one-qubit state a|0> + b|1>, as {a, b}.
using Column = std::array<cplx, 2>;

class ProductState {
 public:
  // Qubit q is in state columns[q]; blocks hold 2^block_qubits amplitudes.
  ProductState(std::vector<Column> columns, int block_qubits);

  // Overwrites the block whose index bits above the block are `outer`.
  void write_block(cplx* block, std::uint64_t outer) const;

 private:
  std::vector<Column> columns_;
  int block_qubits_;
  int table_qubits_;
  std::vector<double> low_table_;  // the product over the lowest table_qubits_ qubits
};

}  // namespace tarnix
