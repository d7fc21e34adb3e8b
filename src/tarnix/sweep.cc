#include "tarnix/sweep.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "tarnix/bit_helpers.h"
#include "tarnix/complex_ops.h"
#include "tarnix/index_loops.h"
#include "tarnix/kernels.h"
#include "tarnix/thread_pool.h"
#include "tarnix/vector_loops.h"

namespace tarnix {
namespace {

// Circuit qubit -> block qubit: local qubits first, in ascending order, then the others.
class Renumbering {
 public:
  Renumbering(std::uint64_t local, int n) {
    int next = 0;
    for (int q = 0; q < n; ++q) {
      if ((local >> q) & 1) position_[static_cast<std::size_t>(q)] = next++;
    }
    for (int q = 0; q < n; ++q) {
      if (!((local >> q) & 1)) position_[static_cast<std::size_t>(q)] = next++;
    }
  }
  int operator()(int q) const { return position_[static_cast<std::size_t>(q)]; }
  std::uint64_t mask(std::uint64_t bits) const {
    std::uint64_t out = 0;
    for (; bits; bits &= bits - 1) out |= bit((*this)(std::countr_zero(bits)));
    return out;
  }
  PhaseFactor factor(const PhaseFactor& f) const {
    PhaseFactor out{{}, mask(f.selector), f.f0, f.f1};
    for (std::uint64_t c : f.controls) out.controls.push_back(mask(c));
    std::sort(out.controls.begin(), out.controls.end());
    return out;
  }

 private:
  std::array<int, 64> position_{};
};

// States of 2^22 amplitudes (64 MiB) and more outgrow the caches.
constexpr int kStreamingQubits = 22;

// Gathered runs lie far apart, which the processor's own prefetching does not foresee:
// the cache lines of a run are requested a few runs ahead.
constexpr std::uint64_t kPrefetchAhead = 4;

void prefetch(const cplx* run, std::size_t bytes, bool for_writing) {
  const char* p = reinterpret_cast<const char*>(run);
  for (std::size_t line = 0; line < bytes; line += 64) {
    if (for_writing) {
      __builtin_prefetch(p + line, 1);
    } else {
      __builtin_prefetch(p + line, 0);
    }
  }
}

// Calls body(block, thread, meter) for every block, on the engine's threads when `parallel` holds.
// The calling thread's blocks credit the caller's meter; a worker's meter never stops it.
template <class Body>
void for_each_block(std::uint64_t blocks, bool parallel, InterruptionMeter& meter, Body& body) {
  if (!parallel) {
    for (std::uint64_t b = 0; b < blocks; ++b) body(b, 0, meter);
    return;
  }
  auto on_thread = [&](std::uint64_t b, int thread) {
    if (thread == 0) return body(b, 0, meter);
    InterruptionMeter workers_meter(InterruptionMeter::kAmplitudeBudget);
    body(b, thread, workers_meter);
  };
  run_chunks(blocks, on_thread);
}

}  // namespace

int block_qubits(int n) {
  constexpr int kParallelBlocksLog2 = 4;
  return runs_in_parallel(n) ? std::min(kBlockQubits, n - kParallelBlocksLog2) : std::min(kBlockQubits, n);
}

std::uint64_t local_qubits_needed(const Pass& pass) {
  struct Needed {
    std::uint64_t operator()(const MatrixPass& p) const { return bit(p.target); }
    std::uint64_t operator()(const FlipPass& p) const { return bit(p.target); }
    std::uint64_t operator()(const SwapPass& p) const { return bit(p.q0) | bit(p.q1); }
    std::uint64_t operator()(const DiagonalGatePass&) const { return 0; }
    std::uint64_t operator()(const ProductStatePass&) const { return 0; }
    std::uint64_t operator()(const PhaseRunPass&) const { return 0; }
  };
  return std::visit(Needed{}, pass);
}

Sweep::Sweep(const std::vector<Pass>& passes, std::uint64_t local, int n)
    : n_(n),
      block_qubits_(std::popcount(local)),
      outer_qubits_((bit(n) - 1) & ~local),
      in_place_(local == bit(block_qubits_) - 1),
      overwrites_(!passes.empty() && std::holds_alternative<ProductStatePass>(passes.front())),
      contiguous_(std::countr_one(local)) {
  const std::uint64_t higher = local & ~(bit(contiguous_) - 1);
  run_offsets_.resize(bit(block_qubits_ - contiguous_));
  for (std::uint64_t r = 0; r < run_offsets_.size(); ++r) run_offsets_[r] = deposit(r, higher);
  const Renumbering to_block(local, n);
  struct Renumber {
    const Renumbering& r;
    int s;
    BlockPass operator()(const MatrixPass& p) const { return MatrixPass{r(p.target), r.mask(p.ctrl_mask), p.m}; }
    BlockPass operator()(const DiagonalGatePass& p) const {
      return DiagonalGatePass{r(p.target), r.mask(p.ctrl_mask), p.d0, p.d1};
    }
    BlockPass operator()(const FlipPass& p) const { return FlipPass{r(p.target), r.mask(p.ctrl_mask)}; }
    BlockPass operator()(const SwapPass& p) const { return SwapPass{r(p.q0), r(p.q1), r.mask(p.ctrl_mask)}; }
    BlockPass operator()(const ProductStatePass& p) const {
      std::vector<Column> columns(p.columns.size());
      for (std::size_t q = 0; q < columns.size(); ++q) columns[static_cast<std::size_t>(r(static_cast<int>(q)))] = p.columns[q];
      return BlockPass(std::in_place_type<ProductState>, std::move(columns), s);
    }
    BlockPass operator()(const PhaseRunPass& p) const {
      std::vector<PhaseFactor> factors;
      factors.reserve(p.factors.size());
      for (const PhaseFactor& f : p.factors) factors.push_back(r.factor(f));
      return BlockPass(std::in_place_type<DiagonalPass>, factors, s);
    }
  };
  passes_.reserve(passes.size());
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (const Pass& p : passes) {
    meter.credit(1);
    passes_.push_back(std::visit(Renumber{to_block, block_qubits_}, p));
  }
  form_layers();
  work_.reserve(passes_.size());
  for (const BlockPass& p : passes_) {
    const DiagonalPass* diagonal = std::get_if<DiagonalPass>(&p);
    work_.push_back(diagonal ? diagonal->work_per_block() : bit(block_qubits_));
  }
}

void Sweep::form_layers() {
  // A layer: matrices on qubits 0 and 1 first (0 before 1), then up to kMaxLayerMatrices on
  // higher qubits, all distinct; see layer_loops.h.
  const auto joins = [this](const BlockPass& p, const MatrixLayer& layer) {
    const MatrixPass* m = std::get_if<MatrixPass>(&p);
    if (m == nullptr || m->ctrl_mask != 0 || block_qubits_ < loops::kMinLayerTarget) return false;
    const int* end = layer.targets + layer.count;
    if (std::find(layer.targets, end, m->target) != end) return false;
    const auto in_vector = [](int t) { return t < loops::kMinLayerTarget; };
    const int higher = static_cast<int>(std::count_if(layer.targets, end, [&](int t) { return !in_vector(t); }));
    if (!in_vector(m->target)) return higher < loops::kMaxLayerMatrices;
    return higher == 0 && (m->target == 1 || layer.count == 0);
  };
  std::vector<BlockPass> out;
  out.reserve(passes_.size());
  for (std::size_t i = 0; i < passes_.size();) {
    MatrixLayer layer{0, {}, {}};
    std::size_t end = i;
    for (; end < passes_.size() && joins(passes_[end], layer); ++end) {
      const MatrixPass& m = std::get<MatrixPass>(passes_[end]);
      layer.targets[layer.count] = m.target;
      for (int e = 0; e < 4; ++e) layer.matrices[layer.count][e] = coef(m.m[static_cast<std::size_t>(e)]);
      ++layer.count;
    }
    if (layer.count >= 2) {
      out.emplace_back(layer);
      i = end;
    } else {
      out.push_back(std::move(passes_[i++]));
    }
  }
  passes_ = std::move(out);
}

void Sweep::apply_to_block(cplx* block, std::uint64_t outer, InterruptionMeter& meter) const {
  // `outer` holds the block's index bits above its own, so controls and diagonal targets
  // outside the block are fixed for the whole block.
  struct Apply {
    cplx* a;
    int s;
    std::uint64_t outer;
    std::uint64_t local() const { return bit(s) - 1; }
    bool outer_controls_hold(std::uint64_t ctrl) const {
      const std::uint64_t needed = ctrl & ~local();
      return (outer & needed) == needed;
    }
    void operator()(const MatrixPass& p) const {
      if (outer_controls_hold(p.ctrl_mask)) kernels::apply_matrix(a, s, p.target, p.ctrl_mask & local(), p.m);
    }
    void operator()(const FlipPass& p) const {
      if (outer_controls_hold(p.ctrl_mask)) kernels::apply_x(a, s, p.target, p.ctrl_mask & local());
    }
    void operator()(const SwapPass& p) const {
      if (outer_controls_hold(p.ctrl_mask)) kernels::apply_swap(a, s, p.q0, p.q1, p.ctrl_mask & local());
    }
    void operator()(const DiagonalGatePass& p) const {
      if (!outer_controls_hold(p.ctrl_mask)) return;
      if (p.target < s) return kernels::apply_diagonal(a, s, p.target, p.ctrl_mask & local(), p.d0, p.d1);
      const cplx d = ((outer >> p.target) & 1) ? p.d1 : p.d0;
      if (d != cplx(1.0)) kernels::apply_phase(a, s, p.ctrl_mask & local(), d);
    }
    void operator()(const ProductState& p) const { p.write_block(a, outer); }
    void operator()(const DiagonalPass& p) const { p.apply_to_block(a, outer); }
    void operator()(const MatrixLayer& p) const {
      loops::mix_layer(p.matrices, p.targets, p.count, doubles(a), s);
    }
  };
  const Apply apply{block, block_qubits_, outer};
  for (std::size_t i = 0; i < passes_.size(); ++i) {
    meter.credit(work_[i]);
    std::visit(apply, passes_[i]);
  }
}

void Sweep::apply(cplx* amps, InterruptionMeter& meter) const {
  const std::uint64_t blocks = bit(n_ - block_qubits_);
  const std::uint64_t block_size = bit(block_qubits_);
  // Blocks of a large state are written back with streaming stores, past the caches, so
  // that the state's old contents are not fetched again just to be overwritten: a sweep
  // that writes the state without reading it builds each block in a buffer and never
  // fetches them, and by the time a gathered block is written back its runs, which lie a
  // block apart and compete for the same cache sets, have long been evicted.
  const bool stream_out = n_ >= kStreamingQubits;
  const bool parallel = blocks > 1 && runs_in_parallel(n_);
  if (in_place_ && !(overwrites_ && stream_out)) {
    auto body = [&](std::uint64_t b, int, InterruptionMeter& m) {
      apply_to_block(amps + (b << block_qubits_), b << block_qubits_, m);
    };
    return for_each_block(blocks, parallel, meter, body);
  }
  // Gathered or streamed blocks: one buffer per thread, left uninitialised, as every block
  // is gathered or written first.
  const std::uint64_t threads = parallel ? static_cast<std::uint64_t>(pool_size()) : 1;
  const auto buffers = std::make_unique_for_overwrite<double[]>(2 * block_size * threads);
  const std::size_t run_bytes = sizeof(cplx) << contiguous_;
  const std::uint64_t run_size = bit(contiguous_);
  auto body = [&](std::uint64_t b, int thread, InterruptionMeter& m) {
    cplx* block = reinterpret_cast<cplx*>(buffers.get()) + block_size * static_cast<std::uint64_t>(thread);
    cplx* base = amps + deposit(b, outer_qubits_);
    if (!overwrites_) {
      for (std::uint64_t r = 0; r < run_offsets_.size(); ++r) {
        if (r + kPrefetchAhead < run_offsets_.size()) prefetch(base + run_offsets_[r + kPrefetchAhead], run_bytes, false);
        std::memcpy(block + r * run_size, base + run_offsets_[r], run_bytes);
      }
    }
    apply_to_block(block, b << block_qubits_, m);
    if (stream_out) {
      for (std::uint64_t r = 0; r < run_offsets_.size(); ++r) {
        loops::stream_out(doubles(base + run_offsets_[r]), doubles(block + r * run_size), run_size);
      }
      return loops::finish_streaming();
    }
    for (std::uint64_t r = 0; r < run_offsets_.size(); ++r) {
      if (r + kPrefetchAhead < run_offsets_.size()) prefetch(base + run_offsets_[r + kPrefetchAhead], run_bytes, true);
      std::memcpy(base + run_offsets_[r], block + r * run_size, run_bytes);
    }
  };
  for_each_block(blocks, parallel, meter, body);
}

}  // namespace tarnix
