#include "tarnix/branch_walk.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tarnix/interruption.h"
#include "tarnix/memory_limits.h"
#include "tarnix/sampler.h"
#include "tarnix/state_readout.h"
#include "tarnix/state_vector.h"

namespace tarnix {
namespace {

// Bytes per outcome of the table of probabilities and of the mapping a caller builds from
// it (a key string, a number and a slot per outcome): 2^7.
constexpr std::int64_t kLog2BytesPerOutcome = 7;

// One past the last measurement of a qubit that a later gate touches (0 when none is).
std::size_t end_of_branching_part(const OperationList& ops) {
  std::vector<int> touched_later;  // qubits of the gates after the current position
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (std::size_t i = ops.size(); i-- > 0;) {
    meter.credit(1);
    if (const Gate* g = std::get_if<Gate>(&ops[i])) {
      if (g->is_identity()) continue;
      touched_later.insert(touched_later.end(), g->qubits.begin(), g->qubits.end());
      touched_later.insert(touched_later.end(), g->controls.begin(), g->controls.end());
    } else {
      const int qubit = std::get<Measurement>(ops[i]).qubit;
      meter.credit(touched_later.size());
      if (std::find(touched_later.begin(), touched_later.end(), qubit) != touched_later.end()) return i + 1;
    }
  }
  return 0;
}

// A branch not yet walked: its outcomes up to where it leaves the branch walked before
// it, and what it carries from there.
template <class Share>
struct Branch {
  std::vector<std::uint8_t> outcomes;
  Share share;
};

// The state where the walk first branched, before that measurement's projection.
struct BranchPoint {
  StateVector state;
  std::size_t step;
  std::size_t measured;  // measurements passed before it
  std::uint64_t record;
};

}  // namespace

BranchWalk::Plan BranchWalk::plan_of(const Program& program) {
  const OperationList& ops = program.operations();
  const std::size_t split = end_of_branching_part(ops);
  // Without a branching part every gate comes before the measurements that matter; else
  // the start ends at the first measurement. The walk runs the start once, on its first
  // branch; every later branch starts from its branch point.
  std::size_t start_end = ops.size();
  if (split > 0) {
    start_end = 0;
    while (!std::holds_alternative<Measurement>(ops[start_end])) ++start_end;
  }
  Plan plan{FreshStart(program, start_end), {}, {}, {}};
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (std::size_t i = start_end; i < split; ++i) {
    meter.credit(1);
    if (const Gate* g = std::get_if<Gate>(&ops[i])) {
      if (plan.branching.empty() || !std::holds_alternative<CompiledCircuit>(plan.branching.back())) {
        plan.branching.emplace_back(CompiledCircuit{});
      }
      std::get<CompiledCircuit>(plan.branching.back()).add(*g);
    } else {
      plan.branching.emplace_back(std::get<Measurement>(ops[i]));
    }
  }
  for (std::size_t i = split; i < ops.size(); ++i) {
    meter.credit(1);
    if (const Gate* g = std::get_if<Gate>(&ops[i])) {
      if (i >= start_end) plan.final_gates.add(*g);  // else the start applies it
    } else {
      plan.final_measurements.push_back(std::get<Measurement>(ops[i]));
    }
  }
  return plan;
}

BranchWalk::BranchWalk(const Program& program)
    : num_qubits_(program.num_qubits()),
      plan_(plan_of(program)),
      bits_(program),
      reads_(bits_, plan_.final_measurements) {}

// Walks every branch: split(share, weights) gives the shares of a measurement's outcomes
// 0 and 1 (a share of Share{} is not followed); leaf(state, record, share) takes the
// state a branch ends in, with the record its branching measurements wrote.
template <class Share, class Split, class Leaf>
void BranchWalk::walk(Share total, Split split, Leaf leaf) {
  StateVector state(num_qubits_);
  std::optional<BranchPoint> branch_point;
  std::vector<Branch<Share>> pending{{{}, total}};
  // One meter for the whole walk: a branch of a small state may take less than a clock
  // read, and there may be millions of branches.
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  const std::uint64_t size = std::uint64_t{1} << num_qubits_;
  while (!pending.empty()) {
    meter.credit(size);
    Branch<Share> branch = std::move(pending.back());
    pending.pop_back();
    std::size_t step = 0, measured = 0;
    std::uint64_t record = 0;
    if (branch_point) {
      state = branch_point->state;
      step = branch_point->step;
      measured = branch_point->measured;
      record = branch_point->record;
    } else {
      plan_.start.run(state);
    }
    for (; step < plan_.branching.size(); ++step) {
      if (const CompiledCircuit* gates = std::get_if<CompiledCircuit>(&plan_.branching[step])) {
        gates->apply(state.data(), num_qubits_, meter);
        continue;
      }
      meter.credit(size);
      const Measurement& m = std::get<Measurement>(plan_.branching[step]);
      const OutcomeWeights weights = outcome_weights(state.data(), num_qubits_, m.qubit);
      if (measured == branch.outcomes.size()) {
        // A new measurement on this branch: it goes on with outcome 0 where that has a
        // share, and leaves outcome 1 for later when both have.
        const auto [zero, one] = split(branch.share, weights);
        if (zero > Share{} && one > Share{}) {
          if (!branch_point) branch_point.emplace(BranchPoint{state, step, measured, record});
          pending.push_back({branch.outcomes, one});
          pending.back().outcomes.push_back(1);
        }
        branch.outcomes.push_back(zero > Share{} ? 0 : 1);
        branch.share = zero > Share{} ? zero : one;
      }
      const int outcome = branch.outcomes[measured++];
      project(state.data(), num_qubits_, m.qubit, outcome, outcome ? weights.one : weights.zero);
      record = with_bit(record, bits_.position(m.cbit), static_cast<std::uint64_t>(outcome));
    }
    // Gates after the last branching measurement matter only to the measurements after them.
    if (!plan_.final_measurements.empty()) plan_.final_gates.apply(state.data(), num_qubits_, meter);
    leaf(state, record, branch.share);
  }
}

Histogram BranchWalk::sample(std::int64_t shots) {
  Histogram records;
  if (shots <= 0) return records;
  // The rarer outcome's count is drawn (sample_split), so that it is not lost as 1 minus
  // the likelier one's probability. A measurement with one possible outcome draws no
  // random number.
  const auto split = [](std::int64_t count, OutcomeWeights w) -> std::pair<std::int64_t, std::int64_t> {
    require_finite_total(w.zero + w.one);
    const std::int64_t zeros = sample_split(count, w.zero, w.one);
    return {zeros, count - zeros};
  };
  walk(shots, split, [&](const StateVector& state, std::uint64_t record, std::int64_t count) {
    if (reads_.qubits().empty()) {
      records.emplace_back(record, count);
      return;
    }
    InterruptionMeter meter(InterruptionMeter::kItemBudget);
    for (const auto& [outcome, drawn] : tarnix::sample(state.amplitudes().data(), num_qubits_, reads_.qubits(), count)) {
      meter.credit(1);
      records.emplace_back(reads_(record, outcome), drawn);
    }
  });
  return merged(std::move(records));
}

std::vector<double> BranchWalk::probabilities() {
  const std::size_t width = bits_.cbits.size();
  const std::string table_description = "a table of the 2^" + std::to_string(width) + " outcomes of " +
                                        std::to_string(width) + " measured classical bits";
  check_table_allocatable(table_description, static_cast<std::int64_t>(width) + kLog2BytesPerOutcome);
  std::vector<double> table = allocated<double>(std::size_t{1} << width, [&] { return table_description; });
  const auto split = [](double p, OutcomeWeights w) {
    const double total = w.zero + w.one;
    return std::pair<double, double>{p * (w.zero / total), p * (w.one / total)};
  };
  walk(1.0, split, [&](const StateVector& state, std::uint64_t record, double p) {
    if (reads_.qubits().empty()) {
      table[record] += p;
      return;
    }
    const std::vector<double> read = marginal(state.amplitudes().data(), num_qubits_, reads_.qubits());
    InterruptionMeter meter(InterruptionMeter::kItemBudget);
    for (std::uint64_t outcome = 0; outcome < read.size(); ++outcome) {
      meter.credit(1);
      if (read[outcome] > 0.0) table[reads_(record, outcome)] += p * read[outcome];
    }
  });
  for (double& p : table) p = std::clamp(p, 0.0, 1.0);
  return table;
}

}  // namespace tarnix
