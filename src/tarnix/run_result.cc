#include "tarnix/run_result.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>

#include "tarnix/bit_helpers.h"
#include "tarnix/index_loops.h"

namespace tarnix {
namespace {

// Maps a state index to the index formed by the listed qubits' bits (bit k from
// qubits[k]), one table lookup per byte of the state index.
class BitGather {
 public:
  BitGather(const std::vector<int>& qubits, int num_qubits)
      : bytes_((num_qubits + 7) / 8), tables_(static_cast<std::size_t>(bytes_)) {
    for (std::size_t k = 0; k < qubits.size(); ++k) {
      const int q = qubits[k];
      auto& table = tables_[static_cast<std::size_t>(q / 8)];
      for (std::size_t v = 0; v < 256; ++v) {
        if ((v >> (q % 8)) & 1u) table[v] |= std::uint64_t{1} << k;
      }
    }
  }
  std::uint64_t operator()(std::uint64_t index) const {
    std::uint64_t out = 0;
    for (int b = 0; b < bytes_; ++b) out |= tables_[static_cast<std::size_t>(b)][(index >> (8 * b)) & 255u];
    return out;
  }

 private:
  int bytes_;
  std::vector<std::array<std::uint64_t, 256>> tables_;
};

}  // namespace

RunResult RunResult::exact(StateVector state) {
  RunResult r;
  r.num_qubits_ = state.num_qubits();
  r.state_ = std::move(state).take_amplitudes();
  return r;
}

RunResult RunResult::sampled(int num_qubits, std::vector<int> cbits, std::vector<int> cbit_of_qubit,
                             Histogram records, std::int64_t shots) {
  RunResult r;
  r.sampled_ = true;
  r.num_qubits_ = num_qubits;
  r.cbits_ = std::move(cbits);
  r.cbit_of_qubit_ = std::move(cbit_of_qubit);
  r.records_ = std::move(records);
  r.shots_ = shots;
  return r;
}

std::vector<int> RunResult::all_qubits() const {
  std::vector<int> qubits(static_cast<std::size_t>(num_qubits_));
  for (int q = 0; q < num_qubits_; ++q) qubits[static_cast<std::size_t>(q)] = q;
  return qubits;
}

void RunResult::check_qubits(const std::vector<int>& qubits) const {
  std::vector<int> seen;
  for (int q : qubits) {
    if (q < 0 || q >= num_qubits_) {
      throw std::out_of_range("qubit " + std::to_string(q) + " is not in the program's " +
                              std::to_string(num_qubits_) + "-qubit register");
    }
    if (std::find(seen.begin(), seen.end(), q) != seen.end()) {
      throw std::invalid_argument("qubit " + std::to_string(q) + " is listed more than once");
    }
    seen.push_back(q);
  }
  if (qubits.size() > 62) throw std::invalid_argument("at most 62 qubits can be read out at once");
}

std::vector<double> RunResult::marginal(const std::vector<int>& qubits) const {
  check_qubits(qubits);
  const int width = static_cast<int>(qubits.size());
  const cplx* a = state_.data();
  std::vector<double> out(std::size_t{1} << width, 0.0);
  const auto probability = [](double p) { return std::clamp(p, 0.0, 1.0); };
  const bool parallel = runs_in_parallel(num_qubits_);

  if (width == num_qubits_) {
    // Every qubit listed: each probability goes to its own entry, no sums.
    const BitGather gather(qubits, num_qubits_);
    for_each_chunk(state_.size(), 1 << 14, parallel, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) out[gather(i)] = probability(std::norm(a[i]));
    });
    return out;
  }

  const int unlisted = num_qubits_ - width;
  if (unlisted <= 6) {
    // Few unlisted qubits: each entry sums its 2^unlisted amplitudes itself.
    std::uint64_t unlisted_bits = (std::uint64_t{1} << num_qubits_) - 1;
    for (int q : qubits) unlisted_bits &= ~(std::uint64_t{1} << q);
    std::vector<std::uint64_t> offsets(std::size_t{1} << unlisted);
    for (std::size_t u = 0; u < offsets.size(); ++u) offsets[u] = deposit(u, unlisted_bits);
    for_each_chunk(out.size(), 1 << 10, parallel, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t o = begin; o < end; ++o) {
        std::uint64_t base = 0;
        for (int k = 0; k < width; ++k) base |= ((o >> k) & 1u) << qubits[static_cast<std::size_t>(k)];
        double sum = 0.0;
        for (std::uint64_t offset : offsets) sum += std::norm(a[base | offset]);
        out[o] = probability(sum);
      }
    });
    return out;
  }

  // Otherwise a fixed number of slices of the state sum into their own tables, which are
  // then added in slice order (at most an eighth of the state in scratch).
  const BitGather gather(qubits, num_qubits_);
  const std::uint64_t slices = std::min<std::uint64_t>(64, std::uint64_t{1} << (unlisted - 3));
  const std::uint64_t slice_size = state_.size() / slices;
  std::vector<double> partial(slices * out.size(), 0.0);
  for_each_chunk(slices, 1, parallel, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t s = begin; s < end; ++s) {
      double* table = partial.data() + s * out.size();
      for (std::uint64_t i = s * slice_size; i < (s + 1) * slice_size; ++i) table[gather(i)] += std::norm(a[i]);
    }
  });
  for_each_chunk(out.size(), 1 << 12, parallel, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t o = begin; o < end; ++o) {
      double sum = 0.0;
      for (std::uint64_t s = 0; s < slices; ++s) sum += partial[s * out.size() + o];
      out[o] = probability(sum);
    }
  });
  return out;
}

Histogram RunResult::histogram(const std::vector<int>* qubits) const {
  if (qubits == nullptr) return records_;
  check_qubits(*qubits);
  // For each listed qubit, the position of its classical bit within a record.
  std::vector<int> positions;
  for (int q : *qubits) {
    const int c = cbit_of_qubit_[static_cast<std::size_t>(q)];
    if (c == kNotMeasured) throw std::invalid_argument("qubit " + std::to_string(q) + " is not measured");
    if (c == kOutcomeOverwritten) {
      throw std::invalid_argument("qubit " + std::to_string(q) +
                                  " is not readable: a later measurement of another qubit overwrote its classical bit");
    }
    positions.push_back(static_cast<int>(std::lower_bound(cbits_.begin(), cbits_.end(), c) - cbits_.begin()));
  }
  std::map<std::uint64_t, std::int64_t> merged;
  for (const auto& [record, count] : records_) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) value |= ((record >> positions[k]) & 1u) << k;
    merged[value] += count;
  }
  return Histogram(merged.begin(), merged.end());
}

}  // namespace tarnix
