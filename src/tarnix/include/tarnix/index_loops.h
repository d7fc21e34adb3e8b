// Loops over the indices of a 2^n state vector for the kernels: chunked, in parallel
// for large states. Every index is visited by exactly one thread and the chunk borders do
// not depend on the thread count or on which thread takes a chunk, so kernels that treat
// indices independently (and reductions that combine per-chunk partial results in chunk
// order) give results that do not depend on the number of threads.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tarnix {

// States of at least 2^kParallelQubits amplitudes are processed by all threads.
constexpr int kParallelQubits = 14;

inline bool runs_in_parallel(int num_qubits) { return num_qubits >= kParallelQubits; }

// Calls body(begin, end) on consecutive chunks of [0, count), each `chunk` long (the last
// one shorter), in parallel when `parallel` holds and there is more than one chunk.
template <class Body>
void for_each_chunk(std::uint64_t count, std::uint64_t chunk, bool parallel, Body body) {
  if (!parallel || count <= chunk) {
    if (count > 0) body(std::uint64_t{0}, count);
    return;
  }
  // Threads take chunks as they finish the previous ones, so a thread that the system
  // holds back (other processes, more threads than cores) does not stall the others.
  const auto chunks = static_cast<std::int64_t>((count + chunk - 1) / chunk);
#ifdef _OPENMP  // built without OpenMP, the chunks run in order on the calling thread
#pragma omp parallel for schedule(dynamic)
#endif
  for (std::int64_t c = 0; c < chunks; ++c) {
    const std::uint64_t begin = static_cast<std::uint64_t>(c) * chunk;
    body(begin, std::min(count, begin + chunk));
  }
}

// Maps k to the k-th index whose `fixed` bits are 0, by spreading the bits of k over the
// other positions.
class BitSpreader {
 public:
  explicit BitSpreader(std::uint64_t fixed) {
    while (fixed) {
      pos_[count_++] = std::countr_zero(fixed);
      fixed &= fixed - 1;
    }
  }
  int count() const { return count_; }
  std::uint64_t operator()(std::uint64_t k) const {
    for (int j = 0; j < count_; ++j) {
      const std::uint64_t low = k & ((std::uint64_t{1} << pos_[j]) - 1);
      k = ((k >> pos_[j]) << (pos_[j] + 1)) | low;
    }
    return k;
  }

 private:
  int pos_[64] = {};
  int count_ = 0;
};

// Calls body(base, len) so that together the calls cover every index below 2^n whose
// `fixed` bits are 0, as runs of `len` consecutive indices base, base + 1, ...: the free
// bits below the lowest fixed bit vary fastest, so inner loops over a run are contiguous.
template <class Body>
void for_each_run(int n, std::uint64_t fixed, Body body) {
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 12;
  const BitSpreader spread(fixed);
  const std::uint64_t count = (std::uint64_t{1} << n) >> spread.count();
  const std::uint64_t run =
      fixed ? std::min(count, std::uint64_t{1} << std::countr_zero(fixed)) : count;
  // Chunks and runs are powers of two and chunks start at multiples of their size, so a
  // run never crosses a chunk border: each is either whole or a chunk-long piece of one.
  for_each_chunk(count, kChunk, runs_in_parallel(n), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t k = begin; k < end; k += run) body(spread(k), std::min(run, end - k));
  });
}

}  // namespace tarnix
