#include "tarnix/product_state.h"

#include <algorithm>

#include "tarnix/complex_ops.h"
#include "tarnix/vector_loops.h"

namespace tarnix {
namespace {

constexpr int kTableQubits = 12;

}  // namespace

ProductState::ProductState(std::vector<Column> columns, int block_qubits)
    : columns_(std::move(columns)),
      block_qubits_(block_qubits),
      table_qubits_(std::min(block_qubits, kTableQubits)),
      low_table_(std::size_t{2} << table_qubits_) {
  // Built by doubling: the entries with qubit q set are those without it times b_q.
  double* table = low_table_.data();
  table[0] = 1.0;
  table[1] = 0.0;
  for (int q = 0; q < table_qubits_; ++q) {
    const std::uint64_t size = std::uint64_t{1} << q;
    const Column& c = columns_[static_cast<std::size_t>(q)];
    loops::write_scaled(table + 2 * size, table, coef(c[1]), size);
    loops::scale(coef(c[0]), table, size, 1);
  }
}

void ProductState::write_block(cplx* block, std::uint64_t outer) const {
  const std::uint64_t table_size = std::uint64_t{1} << table_qubits_;
  const int n = static_cast<int>(columns_.size());
  double* d = doubles(block);
  for (std::uint64_t k = 0; k < (std::uint64_t{1} << (block_qubits_ - table_qubits_)); ++k) {
    const std::uint64_t high = outer | (k << table_qubits_);
    double scale[2] = {1.0, 0.0};
    for (int q = table_qubits_; q < n; ++q) {
      multiply(scale, coef(columns_[static_cast<std::size_t>(q)][(high >> q) & 1]));
    }
    loops::write_scaled(d + 2 * k * table_size, low_table_.data(), Coef{scale[0], scale[1]}, table_size);
  }
}

}  // namespace tarnix
