#include "tarnix/outcome_probabilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "tarnix/bit_helpers.h"
#include "tarnix/compiled_circuit.h"
#include "tarnix/register_size.h"
#include "tarnix/state_vector.h"

namespace tarnix {
namespace {

// Bytes per outcome of the table and of the mapping a caller builds from it (a key string,
// a number and a slot per outcome): 2^7.
constexpr std::int64_t kLog2BytesPerOutcome = 7;

using Step = std::variant<CompiledCircuit, Measurement>;

// The program split after its last measurement of a qubit that a later gate touches: the
// branching part is simulated outcome by outcome, the rest once per branch.
struct Plan {
  std::vector<Step> branching;
  CompiledCircuit final_gates;
  std::vector<Measurement> final_measurements;
};

std::size_t end_of_branching_part(const std::vector<Operation>& ops) {
  std::vector<int> touched_later;  // qubits of the gates after the current position
  for (std::size_t i = ops.size(); i-- > 0;) {
    if (const Gate* g = std::get_if<Gate>(&ops[i])) {
      if (g->is_identity()) continue;
      touched_later.insert(touched_later.end(), g->qubits.begin(), g->qubits.end());
      touched_later.insert(touched_later.end(), g->controls.begin(), g->controls.end());
    } else {
      const int qubit = std::get<Measurement>(ops[i]).qubit;
      if (std::find(touched_later.begin(), touched_later.end(), qubit) != touched_later.end()) return i + 1;
    }
  }
  return 0;
}

Plan plan_of(const Program& program) {
  const std::vector<Operation>& ops = program.operations();
  const std::size_t split = end_of_branching_part(ops);
  Plan plan;
  for (std::size_t i = 0; i < split; ++i) {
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
    if (const Gate* g = std::get_if<Gate>(&ops[i])) {
      plan.final_gates.add(*g);
    } else {
      plan.final_measurements.push_back(std::get<Measurement>(ops[i]));
    }
  }
  return plan;
}

std::vector<int> measured_cbits(const Program& program) {
  std::vector<int> cbits;
  for (const Operation& op : program.operations()) {
    if (const Measurement* m = std::get_if<Measurement>(&op)) cbits.push_back(m->cbit);
  }
  std::sort(cbits.begin(), cbits.end());
  cbits.erase(std::unique(cbits.begin(), cbits.end()), cbits.end());
  return cbits;
}

std::uint64_t with_bit(std::uint64_t record, int position, std::uint64_t bit) {
  return (record & ~(std::uint64_t{1} << position)) | (bit << position);
}

// The probabilities of qubit q reading 0 and 1.
std::pair<double, double> outcome_weights(const StateVector& state, int qubit) {
  const std::uint64_t bit = std::uint64_t{1} << qubit;
  const std::vector<cplx>& a = state.amplitudes();
  double p0 = 0.0, p1 = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) ((i & bit) ? p1 : p0) += std::norm(a[i]);
  return {p0, p1};
}

// Keeps the amplitudes where qubit q reads `outcome`, renormalised by the probability p > 0.
void project(StateVector& state, int qubit, std::uint64_t outcome, double p) {
  const std::uint64_t bit = std::uint64_t{1} << qubit;
  const double scale = 1.0 / std::sqrt(p);
  cplx* a = state.data();
  const std::size_t size = state.amplitudes().size();
  for (std::size_t i = 0; i < size; ++i) a[i] = (((i & bit) != 0) == (outcome == 1)) ? a[i] * scale : cplx(0.0);
}

class Enumerator {
 public:
  Enumerator(const Program& program, OutcomeProbabilities& out)
      : plan_(plan_of(program)), cbits_(out.cbits), table_(out.probabilities), state_(program.num_qubits()) {}

  // Each pass follows one branch to its end, taking outcome 0 where both are possible and
  // leaving the path with outcome 1 for a later pass.
  void run() {
    std::vector<std::vector<std::uint64_t>> pending{{}};
    while (!pending.empty()) {
      std::vector<std::uint64_t> path = std::move(pending.back());
      pending.pop_back();
      follow(std::move(path), pending);
    }
  }

 private:
  void follow(std::vector<std::uint64_t> path, std::vector<std::vector<std::uint64_t>>& pending) {
    state_.reset_to_zero_state();
    double weight = 1.0;
    std::uint64_t record = 0;
    std::size_t measured = 0;
    for (const Step& step : plan_.branching) {
      if (const CompiledCircuit* gates = std::get_if<CompiledCircuit>(&step)) {
        gates->apply(state_.data(), state_.num_qubits());
        continue;
      }
      const Measurement& m = std::get<Measurement>(step);
      const auto [p0, p1] = outcome_weights(state_, m.qubit);
      if (measured == path.size()) {
        if (p0 > 0.0 && p1 > 0.0) {
          pending.push_back(path);
          pending.back().push_back(1);
        }
        path.push_back(p0 > 0.0 ? 0 : 1);
      }
      const std::uint64_t outcome = path[measured++];
      const double p = outcome ? p1 : p0;
      weight *= p;
      project(state_, m.qubit, outcome, p);
      record = with_bit(record, position_of(cbits_, m.cbit), outcome);
    }
    plan_.final_gates.apply(state_.data(), state_.num_qubits());
    add_final_reads(record, weight);
  }

  // The final measurements read the state as it is: each amplitude adds its probability
  // to the outcome its bits give.
  void add_final_reads(std::uint64_t record, double weight) {
    std::vector<std::pair<std::uint64_t, int>> reads;  // (qubit mask, record position)
    for (const Measurement& m : plan_.final_measurements) {
      reads.emplace_back(std::uint64_t{1} << m.qubit, position_of(cbits_, m.cbit));
    }
    const std::vector<cplx>& a = state_.amplitudes();
    for (std::size_t i = 0; i < a.size(); ++i) {
      const double p = std::norm(a[i]);
      if (p == 0.0) continue;
      std::uint64_t r = record;
      for (const auto& [mask, position] : reads) r = with_bit(r, position, (i & mask) ? 1 : 0);
      table_[r] += weight * p;
    }
  }

  Plan plan_;
  const std::vector<int>& cbits_;
  std::vector<double>& table_;
  StateVector state_;
};

}  // namespace

OutcomeProbabilities outcome_probabilities(const Program& program) {
  if (!program.has_measurements()) throw std::invalid_argument("the program measures no qubit");
  OutcomeProbabilities out;
  out.cbits = measured_cbits(program);
  const std::int64_t width = static_cast<std::int64_t>(out.cbits.size());
  if (width > 62) throw std::invalid_argument("at most 62 classical bits can be measured");
  if (!fits_in_memory(width + kLog2BytesPerOutcome)) {
    throw RegisterTooLarge("the 2^" + std::to_string(width) + " outcomes of " + std::to_string(width) +
                           " measured classical bits do not fit in memory");
  }
  out.probabilities.assign(std::size_t{1} << width, 0.0);
  Enumerator(program, out).run();
  for (double& p : out.probabilities) p = std::clamp(p, 0.0, 1.0);
  return out;
}

}  // namespace tarnix
