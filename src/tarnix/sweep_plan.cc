#include "tarnix/sweep_plan.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

#include "tarnix/phase_factor.h"

namespace tarnix {
namespace {

constexpr std::uint64_t bit(int q) { return std::uint64_t{1} << q; }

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

}  // namespace

std::vector<Sweep> plan_sweeps(std::vector<Pass> passes, int n) {
  const int s = block_qubits(n);
  if (s == n) return {Sweep(passes, bit(n) - 1, n)};  // one block holds the whole state
  // Needed qubits may take up all the block but its lowest few, which keep gathered runs long.
  const std::uint64_t kept_low = bit(std::clamp(s - 2, 0, kMinContiguousQubits)) - 1;
  std::vector<Sweep> sweeps;
  std::size_t start = 0;
  while (start < passes.size()) {
    std::vector<Pass> current;
    std::vector<Pass> postponed;
    std::uint64_t needed = 0;
    std::uint64_t blocked = 0;              // by postponed passes that are not diagonal
    std::uint64_t blocked_by_diagonals = 0; // by postponed diagonal passes
    std::size_t i = start;
    for (; i < passes.size() && postponed.size() < kLookahead; ++i) {
      Pass& p = passes[i];
      const std::uint64_t touched = touched_qubits(p, n);
      const bool diagonal = is_diagonal(p);
      const bool commutes = (touched & blocked) == 0 && (diagonal || (touched & blocked_by_diagonals) == 0);
      const std::uint64_t with_p = needed | local_qubits_needed(p);
      if (commutes && std::popcount(with_p | kept_low) <= s) {
        needed = with_p;
        current.push_back(std::move(p));
      } else {
        (diagonal ? blocked_by_diagonals : blocked) |= touched;
        postponed.push_back(std::move(p));
      }
    }
    // The postponed passes go back, in order, just before the ones not looked at yet.
    start = i - postponed.size();
    std::move(postponed.begin(), postponed.end(), passes.begin() + static_cast<std::ptrdiff_t>(start));
    sweeps.emplace_back(current, local_qubits(needed, s), n);
  }
  return sweeps;
}

}  // namespace tarnix
