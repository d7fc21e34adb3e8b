// A sweep applies a stretch of a circuit's passes block by block. The state is cut into
// blocks of 2^s amplitudes that differ only in s "local" qubits, and all passes of the
// sweep are applied to a block while it sits in the core's cache, before the next block is
// read: the sweep costs one trip through memory, however many passes it holds. A pass that
// mixes amplitudes across a qubit (a matrix or a flip on its target, a swap on both of its
// qubits) needs that qubit local; diagonal passes, controls and the product state need
// none, as the index bits outside the block are fixed for the whole block.
//
// A block of the lowest qubits is contiguous and processed in place; a block with higher
// local qubits is gathered into a buffer (runs of at least 2^kMinContiguousQubits
// neighbouring amplitudes) and scattered back. Blocks are independent, so one sweep is one
// parallel job over its blocks (see thread_pool.h), and each block is computed the same
// way whichever thread takes it.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "tarnix/diagonal_pass.h"
#include "tarnix/fusion.h"
#include "tarnix/interruption.h"
#include "tarnix/layer_loops.h"
#include "tarnix/product_state.h"

namespace tarnix {

// Blocks of 2^15 amplitudes (512 KiB) fit in a core's L2 cache with room to spare.
constexpr int kBlockQubits = 15;
// A gathered block is made of runs of at least 2^6 amplitudes (1 KiB) of the state.
constexpr int kMinContiguousQubits = 6;

// The number of local qubits of the sweeps over an n-qubit state: a state processed in
// parallel has at least 16 blocks, so that threads share the work evenly.
int block_qubits(int n);

// The qubits a pass needs local, as bits.
std::uint64_t local_qubits_needed(const Pass& pass);

class Sweep {
 public:
  // `passes` in the circuit's qubit numbering; `local` holds block_qubits(n) qubits, among
  // them every qubit the passes need local.
  Sweep(const std::vector<Pass>& passes, std::uint64_t local, int n);

  // Stops between passes when the user interrupts (see interruption.h), leaving the state
  // partly swept: the caller's own state, which it then drops.
  void apply(cplx* amps, InterruptionMeter& meter) const;
  // Whether the sweep writes every amplitude without reading any.
  bool overwrites() const { return overwrites_; }

 private:
  // One-qubit matrices without controls on a few distinct targets, applied in one pass.
  struct MatrixLayer {
    int count;
    int targets[loops::kMaxLayerCount];
    Coef matrices[loops::kMaxLayerCount][4];
  };
  // The passes renumbered for the block: local qubits first (ascending), then the others.
  using BlockPass = std::variant<MatrixPass, DiagonalGatePass, FlipPass, SwapPass, ProductState,
                                 DiagonalPass, MatrixLayer>;

  // Joins neighbouring matrix passes that a layer can take.
  void form_layers();

  void apply_to_block(cplx* block, std::uint64_t outer, InterruptionMeter& meter) const;

  int n_;
  int block_qubits_;
  std::uint64_t outer_qubits_;             // in the circuit's numbering
  bool in_place_;                          // the local qubits are the lowest ones
  bool overwrites_;                        // the first pass writes the block without reading it
  int contiguous_;                         // qubits 0 .. contiguous_ - 1 are local
  std::vector<std::uint64_t> run_offsets_; // gathered blocks: where each run starts
  std::vector<BlockPass> passes_;
  std::vector<std::uint64_t> work_;        // per pass: about how many amplitudes it touches in a block
};

}  // namespace tarnix
