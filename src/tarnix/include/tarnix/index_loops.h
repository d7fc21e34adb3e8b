// Loops over the indices of a 2^n state vector. for_each_chunk splits a range into chunks
// whose borders do not depend on the thread count, and runs them on the engine's threads
// for large states: loops that treat indices independently (and reductions that combine
// per-chunk results in chunk order) give results that do not depend on the number of
// threads. for_each_run is the kernels' loop and runs on the calling thread: the engine
// parallelises over blocks of the state, above the kernels (see sweep.h).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "tarnix/interruption.h"
#include "tarnix/thread_pool.h"
#include "tarnix/vector_clones.h"

namespace tarnix {

// States of at least 2^kParallelQubits amplitudes are processed by all threads. Below,
// a sweep over the state takes about as long as waking the workers: measured on the
// thread rows' circuit of benchmarks/bench_sdk.py, two threads lose up to 15 qubits, gain
// little and not reliably at 16, and from 17 on clearly.
constexpr int kParallelQubits = 17;

inline bool runs_in_parallel(int num_qubits) { return num_qubits >= kParallelQubits; }

// Calls body(begin, end) on consecutive chunks of [0, count), each `chunk` long (the last
// one shorter), on the engine's threads when `parallel` holds. Stops between chunks when
// the user interrupts (see interruption.h), so the body must leave nothing half done that
// outlives the call (a state being computed is fine); an index costs about
// `amplitudes_per_index` amplitudes of work.
template <class Body>
void for_each_chunk(std::uint64_t count, std::uint64_t chunk, bool parallel, Body body,
                    std::uint64_t amplitudes_per_index = 1) {
  const std::uint64_t chunks = (count + chunk - 1) / chunk;
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  auto run = [&](std::uint64_t c, int thread) {
    if (thread == 0) meter.credit(chunk * amplitudes_per_index);
    body(c * chunk, std::min(count, (c + 1) * chunk));
  };
  if (parallel) {
    run_chunks(chunks, run);
  } else {
    for (std::uint64_t c = 0; c < chunks; ++c) run(c, 0);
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
// Always inlined, so that loops compiled for several instruction sets keep their runs in
// their own body (a copy left out of line would be compiled for the baseline set only).
template <class Body>
TARNIX_INLINE void for_each_run(int n, std::uint64_t fixed, Body body) {
  const std::uint64_t end = std::uint64_t{1} << n;
  const std::uint64_t len = fixed ? std::min(end, fixed & (~fixed + 1)) : end;
  // The next run: add one just above the run, carrying over the fixed bits.
  const std::uint64_t skipped = fixed | (len - 1);
  for (std::uint64_t base = 0; base < end; base = ((base | skipped) + 1) & ~fixed) body(base, len);
}

}  // namespace tarnix
