#include "tarnix/prepared_state.h"

#include <array>
#include <cstring>

#include "tarnix/index_loops.h"
#include "tarnix/reference_engine.h"

namespace tarnix {
namespace {

// Maps an index over the prepared qubits (bit k on qubits[k]) to the register index, one
// table lookup per byte of the prepared index.
class BitScatter {
 public:
  explicit BitScatter(const std::vector<int>& qubits) : tables_((qubits.size() + 7) / 8) {
    for (std::size_t k = 0; k < qubits.size(); ++k) {
      auto& table = tables_[k / 8];
      for (std::size_t v = 0; v < 256; ++v) {
        if ((v >> (k % 8)) & 1u) table[v] |= std::uint64_t{1} << qubits[k];
      }
    }
  }
  std::uint64_t operator()(std::uint64_t index) const {
    std::uint64_t out = 0;
    for (std::size_t b = 0; b < tables_.size(); ++b) out |= tables_[b][(index >> (8 * b)) & 255u];
    return out;
  }

 private:
  std::vector<std::array<std::uint64_t, 256>> tables_;
};

bool lists_low_qubits_in_order(const std::vector<int>& qubits) {
  for (std::size_t k = 0; k < qubits.size(); ++k) {
    if (qubits[k] != static_cast<int>(k)) return false;
  }
  return true;
}

}  // namespace

void append_shifted(std::vector<PreparedRun>& into, const std::vector<PreparedRun>& runs, std::size_t offset) {
  for (const PreparedRun& run : runs) into.push_back({run.begin + offset, run.end + offset, run.state});
}

bool direct_writes_enabled() { return !reference_engine_enabled(); }

void write_prepared_state(cplx* amps, int n, const PreparedState& state) {
  const cplx* from = state.amplitudes.data();
  const std::uint64_t size = state.amplitudes.size();
  if (lists_low_qubits_in_order(state.qubits)) {
    std::memcpy(static_cast<void*>(amps), from, size * sizeof(cplx));
    return;
  }
  const BitScatter scatter(state.qubits);
  for_each_chunk(size, std::uint64_t{1} << 14, runs_in_parallel(n), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) amps[scatter(i)] = from[i];
  });
}

}  // namespace tarnix
