#include "tarnix/state_readout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tarnix/bit_helpers.h"
#include "tarnix/index_loops.h"
#include "tarnix/memory_limits.h"

namespace tarnix {
namespace {

constexpr std::uint64_t kChunk = std::uint64_t{1} << 14;

std::uint64_t size_of(int n) { return std::uint64_t{1} << n; }

OutcomeWeights operator+(const OutcomeWeights& a, const OutcomeWeights& b) {
  return {a.zero + b.zero, a.one + b.one};
}

// The sum of value(begin, end) over the chunks of [0, count), added in chunk order.
template <class T, class ChunkValue>
T sum_over_chunks(std::uint64_t count, bool parallel, ChunkValue value) {
  std::vector<T> partial((count + kChunk - 1) / kChunk);
  for_each_chunk(count, kChunk, parallel, [&](std::uint64_t begin, std::uint64_t end) {
    partial[begin / kChunk] = value(begin, end);
  });
  T total{};
  for (const T& p : partial) total = total + p;
  return total;
}

// Calls run(begin, end, set) on the runs of [begin, end) over which `bit` does not change.
template <class Run>
void for_each_half_run(std::uint64_t begin, std::uint64_t end, std::uint64_t bit, Run run) {
  for (std::uint64_t i = begin; i < end;) {
    const std::uint64_t run_end = std::min(end, (i | (bit - 1)) + 1);
    run(i, run_end, (i & bit) != 0);
    i = run_end;
  }
}

double probability(double p) { return std::clamp(p, 0.0, 1.0); }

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

std::string marginal_description(int width) {
  return "a table of the 2^" + std::to_string(width) + " probabilities of " + std::to_string(width) + " qubits";
}

bool lists_every_qubit_in_order(const std::vector<int>& qubits, int n) {
  if (static_cast<int>(qubits.size()) != n) return false;
  for (int q = 0; q < n; ++q) {
    if (qubits[static_cast<std::size_t>(q)] != q) return false;
  }
  return true;
}

}  // namespace

OutcomeWeights outcome_weights(const cplx* a, int n, int qubit) {
  const std::uint64_t bit = std::uint64_t{1} << qubit;
  return sum_over_chunks<OutcomeWeights>(size_of(n), runs_in_parallel(n), [=](std::uint64_t begin, std::uint64_t end) {
    OutcomeWeights w;
    for_each_half_run(begin, end, bit, [&](std::uint64_t b, std::uint64_t e, bool set) {
      double sum = 0.0;
      for (std::uint64_t i = b; i < e; ++i) sum += std::norm(a[i]);
      (set ? w.one : w.zero) += sum;
    });
    return w;
  });
}

void project(cplx* a, int n, int qubit, int outcome, double p) {
  const std::uint64_t bit = std::uint64_t{1} << qubit;
  const double scale = 1.0 / std::sqrt(p);
  for_each_chunk(size_of(n), kChunk, runs_in_parallel(n), [=](std::uint64_t begin, std::uint64_t end) {
    for_each_half_run(begin, end, bit, [&](std::uint64_t b, std::uint64_t e, bool set) {
      if (set == (outcome == 1)) {
        for (std::uint64_t i = b; i < e; ++i) a[i] *= scale;
      } else {
        std::fill(a + b, a + e, cplx(0.0));
      }
    });
  });
}

std::vector<double> marginal(const cplx* a, int n, const std::vector<int>& qubits) {
  const int width = static_cast<int>(qubits.size());
  const std::uint64_t size = size_of(n);
  std::vector<double> out = allocated<double>(std::size_t{1} << width, [&] { return marginal_description(width); });
  const bool parallel = runs_in_parallel(n);

  if (lists_every_qubit_in_order(qubits, n)) {
    // The entries are the state's own indices.
    for_each_chunk(size, kChunk, parallel, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) out[i] = probability(std::norm(a[i]));
    });
    return out;
  }
  if (width == n) {
    // Every qubit listed: each probability goes to its own entry, no sums.
    const BitGather gather(qubits, n);
    for_each_chunk(size, kChunk, parallel, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) out[gather(i)] = probability(std::norm(a[i]));
    });
    return out;
  }

  const int unlisted = n - width;
  if (unlisted <= 6) {
    // Few unlisted qubits: each entry sums its 2^unlisted amplitudes itself.
    std::uint64_t unlisted_bits = size - 1;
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
    }, offsets.size());
    return out;
  }

  // Otherwise a fixed number of slices of the state sum into their own tables, which are
  // then added in slice order (at most an eighth of the state in scratch).
  const BitGather gather(qubits, n);
  const std::uint64_t slices = std::min<std::uint64_t>(64, std::uint64_t{1} << (unlisted - 3));
  const std::uint64_t slice_size = size / slices;
  std::vector<double> partial = allocated<double>(slices * out.size(), [&] { return marginal_description(width); });
  for_each_chunk(slices, 1, parallel, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t s = begin; s < end; ++s) {
      double* table = partial.data() + s * out.size();
      for (std::uint64_t i = s * slice_size; i < (s + 1) * slice_size; ++i) table[gather(i)] += std::norm(a[i]);
    }
  }, slice_size);
  for_each_chunk(out.size(), 1 << 12, parallel, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t o = begin; o < end; ++o) {
      double sum = 0.0;
      for (std::uint64_t s = 0; s < slices; ++s) sum += partial[s * out.size() + o];
      out[o] = probability(sum);
    }
  }, slices);
  return out;
}

Histogram sample(const cplx* a, int n, const std::vector<int>& qubits, std::int64_t shots) {
  if (lists_every_qubit_in_order(qubits, n)) {
    // The values are the state's own indices: draw from the amplitudes, with no table.
    return sample_outcomes(size_of(n), [a](std::uint64_t i) { return std::norm(a[i]); }, shots);
  }
  const std::vector<double> weights = marginal(a, n, qubits);
  return sample_outcomes(weights.size(), [&](std::uint64_t i) { return weights[i]; }, shots);
}

}  // namespace tarnix
