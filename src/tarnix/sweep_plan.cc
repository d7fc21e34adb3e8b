#include "tarnix/sweep_plan.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

#include "tarnix/bit_helpers.h"
#include "tarnix/interruption.h"
#include "tarnix/phase_factor.h"

namespace tarnix {
namespace {

// At most this many passes are postponed before a sweep is closed, so planning stays
// linear in the number of passes.
constexpr std::size_t kLookahead = 128;

bool is_diagonal(const Pass& pass) {
  return std::holds_alternative<DiagonalGatePass>(pass) || std::holds_alternative<PhaseRunPass>(pass);
}

std::uint64_t touched_qubits(const Pass& pass, int n) {
  struct Touched {
    int n;
    std::uint64_t operator()(const MatrixPass& p) const { return bit(p.target) | p.ctrl_mask; }
    std::uint64_t operator()(const DiagonalGatePass& p) const { return bit(p.target) | p.ctrl_mask; }
    std::uint64_t operator()(const FlipPass& p) const { return bit(p.target) | p.ctrl_mask; }
    std::uint64_t operator()(const SwapPass& p) const { return bit(p.q0) | bit(p.q1) | p.ctrl_mask; }
    std::uint64_t operator()(const ProductStatePass&) const { return bit(n) - 1; }
    std::uint64_t operator()(const PhaseRunPass& p) const {
      std::uint64_t bits = 0;
      for (const PhaseFactor& f : p.factors) bits |= support_of(f);
      return bits;
    }
  };
  return std::visit(Touched{n}, pass);
}

// The needed qubits and as many of the lowest other qubits as make a block.
std::uint64_t local_qubits(std::uint64_t needed, int block_qubits) {
  std::uint64_t local = needed;
  for (int q = 0; std::popcount(local) < block_qubits; ++q) local |= bit(q);
  return local;
}

// Which passes of passes[start, ...) the current sweep takes. A pass may join when the
// qubits it needs local fit in the block with those of the passes already taken, and when
// it commutes with every pass before it that stays behind (no shared qubit, or both
// diagonal): the taken passes, in order, followed by the others, in order, then do what
// the passes did. Taking more passes only lifts conditions, so passes may be taken in
// rounds, each round looking at the passes that the earlier ones left behind.
class Selection {
 public:
  // Credits every pass it looks at to `meter`, which stops planning when the user interrupts.
  Selection(const std::vector<Pass>& passes, std::size_t start, int n, int block_qubits, std::uint64_t kept_low,
            InterruptionMeter& meter)
      : passes_(passes), start_(start), n_(n), block_qubits_(block_qubits), kept_low_(kept_low), meter_(meter) {}

  // One round over the passes in order, taking those that `wanted` accepts and that may
  // join, until kLookahead passes stay behind.
  template <class Wanted>
  void take(Wanted wanted) {
    std::uint64_t blocked = 0;              // by passes left behind that are not diagonal
    std::uint64_t blocked_by_diagonals = 0; // by passes left behind that are diagonal
    std::size_t left_behind = 0;
    for (std::size_t i = start_; i < passes_.size() && left_behind < kLookahead; ++i) {
      meter_.credit(1);
      if (i - start_ == taken_.size()) taken_.push_back(false);
      if (taken_[i - start_]) continue;
      const Pass& p = passes_[i];
      const std::uint64_t touched = touched_qubits(p, n_);
      const bool diagonal = is_diagonal(p);
      const bool commutes = (touched & blocked) == 0 && (diagonal || (touched & blocked_by_diagonals) == 0);
      const std::uint64_t with_p = needed_ | local_qubits_needed(p);
      if (commutes && wanted(p) && std::popcount(with_p | kept_low_) <= block_qubits_) {
        needed_ = with_p;
        taken_[i - start_] = true;
      } else {
        (diagonal ? blocked_by_diagonals : blocked) |= touched;
        ++left_behind;
      }
    }
  }

  std::uint64_t needed() const { return needed_; }
  // The passes looked at are start .. start + looked_at() - 1; later ones are not taken.
  std::size_t looked_at() const { return taken_.size(); }
  bool taken(std::size_t i) const { return taken_[i - start_]; }

 private:
  const std::vector<Pass>& passes_;
  std::size_t start_;
  int n_;
  int block_qubits_;
  std::uint64_t kept_low_;
  std::uint64_t needed_ = 0;
  std::vector<bool> taken_;
  InterruptionMeter& meter_;
};

}  // namespace

std::vector<Sweep> plan_sweeps(std::vector<Pass> passes, int n) {
  const int s = block_qubits(n);
  if (s == n) return {Sweep(passes, bit(n) - 1, n)};  // one block holds the whole state
  // Needed qubits may take up all the block but its lowest few, which keep gathered runs long.
  const std::uint64_t kept_low = bit(std::clamp(s - 2, 0, kMinContiguousQubits)) - 1;
  const std::uint64_t lowest = bit(s) - 1;
  std::vector<Sweep> sweeps;
  std::size_t start = 0;
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  while (start < passes.size()) {
    Selection selection(passes, start, n, s, kept_low, meter);
    // A sweep that starts by writing the product state reads nothing, so its blocks cost
    // the same wherever their qubits lie: it first takes the passes that need no low qubit
    // (beyond the few every block keeps), so that passes on high qubits go there and the
    // next sweep can work in place.
    if (start == 0 && std::holds_alternative<ProductStatePass>(passes[0])) {
      selection.take([&](const Pass& p) { return (local_qubits_needed(p) & lowest & ~kept_low) == 0; });
    }
    selection.take([](const Pass&) { return true; });
    std::vector<Pass> current;
    std::vector<Pass> left;
    const std::size_t end = start + selection.looked_at();
    for (std::size_t i = start; i < end; ++i) (selection.taken(i) ? current : left).push_back(std::move(passes[i]));
    // The passes left behind go back, in order, just before the ones not looked at yet.
    start = end - left.size();
    std::move(left.begin(), left.end(), passes.begin() + static_cast<std::ptrdiff_t>(start));
    sweeps.emplace_back(current, local_qubits(selection.needed(), s), n);
  }
  return sweeps;
}

}  // namespace tarnix
