#include "tarnix/simulator.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "tarnix/bit_helpers.h"
#include "tarnix/compiled_circuit.h"
#include "tarnix/sampler.h"

namespace tarnix {
namespace {

// Every gate of the program, measurements left out, for a fresh |0...0> register.
CompiledCircuit gates_from_zero_state(const Program& program) {
  CompiledCircuit gates({}, true);
  for (const Operation& op : program.operations()) {
    if (const Gate* g = std::get_if<Gate>(&op)) gates.add(*g);
  }
  return gates;
}

// The program cut at its measurements: runs of gates compiled once, and measurements.
struct Segment {
  CompiledCircuit gates;
  std::vector<Measurement> measurements;  // applied after `gates`
};

std::vector<Segment> segment(const Program& program) {
  std::vector<Segment> segments;
  segments.push_back({CompiledCircuit({}, true), {}});
  for (const Operation& op : program.operations()) {
    if (const Gate* g = std::get_if<Gate>(&op)) {
      if (!segments.back().measurements.empty()) segments.emplace_back();
      segments.back().gates.add(*g);
    } else {
      segments.back().measurements.push_back(std::get<Measurement>(op));
    }
  }
  return segments;
}

// True when no gate follows a measurement of a qubit it touches.
bool measurements_are_terminal(const Program& program) {
  std::vector<bool> measured(static_cast<std::size_t>(program.num_qubits()), false);
  for (const Operation& op : program.operations()) {
    if (const Measurement* m = std::get_if<Measurement>(&op)) {
      measured[static_cast<std::size_t>(m->qubit)] = true;
    } else {
      const Gate& g = std::get<Gate>(op);
      if (g.is_identity()) continue;
      for (int q : g.qubits) if (measured[static_cast<std::size_t>(q)]) return false;
      for (int q : g.controls) if (measured[static_cast<std::size_t>(q)]) return false;
    }
  }
  return true;
}

struct MeasurementLayout {
  std::vector<int> cbits;          // classical bits written, ascending
  std::vector<int> cbit_of_qubit;  // as RunResult::sampled takes it
  std::vector<Measurement> all;    // in program order
};

MeasurementLayout layout_of(const Program& program) {
  MeasurementLayout layout;
  for (const Operation& op : program.operations()) {
    if (const Measurement* m = std::get_if<Measurement>(&op)) {
      layout.all.push_back(*m);
      layout.cbits.push_back(m->cbit);
    }
  }
  std::sort(layout.cbits.begin(), layout.cbits.end());
  layout.cbits.erase(std::unique(layout.cbits.begin(), layout.cbits.end()), layout.cbits.end());

  // A classical bit keeps the outcome of the qubit measured into it last; a qubit reads
  // from the latest classical bit that still holds one of its outcomes.
  std::vector<int> last_writer(layout.cbits.size());
  for (const Measurement& m : layout.all) last_writer[static_cast<std::size_t>(position_of(layout.cbits, m.cbit))] = m.qubit;
  layout.cbit_of_qubit.assign(static_cast<std::size_t>(program.num_qubits()), kNotMeasured);
  for (const Measurement& m : layout.all) {
    const bool kept = last_writer[static_cast<std::size_t>(position_of(layout.cbits, m.cbit))] == m.qubit;
    int& cbit = layout.cbit_of_qubit[static_cast<std::size_t>(m.qubit)];
    if (kept) {
      cbit = m.cbit;
    } else if (cbit == kNotMeasured) {
      cbit = kOutcomeOverwritten;
    }
  }
  return layout;
}

// Writes the measured outcome bits into a record of classical bits: record bit j comes
// from outcome bit source[j] (the qubit last measured into that classical bit).
class RecordMap {
 public:
  RecordMap(const MeasurementLayout& layout, const std::vector<int>& qubits)
      : source_(layout.cbits.size(), 0) {
    for (const Measurement& m : layout.all) {
      source_[static_cast<std::size_t>(position_of(layout.cbits, m.cbit))] = position_of(qubits, m.qubit);
    }
  }
  std::uint64_t operator()(std::uint64_t outcome) const {
    std::uint64_t record = 0;
    for (std::size_t j = 0; j < source_.size(); ++j) record |= ((outcome >> source_[j]) & 1u) << j;
    return record;
  }

 private:
  std::vector<int> source_;
};

// Sorts records and merges equal ones.
Histogram merged(Histogram records) {
  std::sort(records.begin(), records.end());
  Histogram out;
  for (const auto& [value, count] : records) {
    if (!out.empty() && out.back().first == value) {
      out.back().second += count;
    } else {
      out.emplace_back(value, count);
    }
  }
  return out;
}

// Every measurement is terminal: simulate once, sample the measured qubits' marginal.
Histogram sample_terminal(const Program& program, const MeasurementLayout& layout,
                          std::int64_t shots) {
  StateVector state(program.num_qubits());
  gates_from_zero_state(program).apply(state.data(), state.num_qubits());

  std::vector<int> qubits;
  for (const Measurement& m : layout.all) qubits.push_back(m.qubit);
  std::sort(qubits.begin(), qubits.end());
  qubits.erase(std::unique(qubits.begin(), qubits.end()), qubits.end());

  std::vector<std::pair<std::uint64_t, std::int64_t>> outcomes;
  if (static_cast<int>(qubits.size()) == state.num_qubits()) {
    // Every qubit is measured: draw from the amplitudes themselves, with no table.
    const cplx* a = state.data();
    outcomes = sample_outcomes(state.amplitudes().size(), [a](std::uint64_t i) { return std::norm(a[i]); }, shots);
  } else {
    const std::vector<double> weights = RunResult::exact(std::move(state)).marginal(qubits);
    outcomes = sample_outcomes(weights.size(), [&](std::uint64_t i) { return weights[i]; }, shots);
  }
  const RecordMap record_of(layout, qubits);
  for (auto& [outcome, count] : outcomes) outcome = record_of(outcome);
  return merged(std::move(outcomes));
}

// Projects qubit q onto a random outcome with Born probabilities; returns the outcome.
std::uint64_t collapse(StateVector& state, int qubit) {
  const std::uint64_t bit = 1ull << qubit;
  const std::vector<cplx>& a = state.amplitudes();
  double p0 = 0.0, p1 = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) (i & bit ? p1 : p0) += std::norm(a[i]);
  require_finite_total(p0 + p1);
  const std::uint64_t outcome = sample_uniform() < p1 ? 1 : 0;
  const double keep = outcome ? p1 : 1.0 - p1;
  const double scale = keep > 0.0 ? 1.0 / std::sqrt(keep) : 0.0;
  cplx* d = state.data();
  for (std::size_t i = 0; i < a.size(); ++i) {
    d[i] = (((i & bit) != 0) == (outcome == 1)) ? d[i] * scale : cplx(0.0);
  }
  return outcome;
}

// A gate acts on a measured qubit: simulate every shot with collapse at each measurement.
// The gates before the first measurement are simulated once; each shot starts from a copy.
Histogram sample_shot_by_shot(const Program& program, const MeasurementLayout& layout,
                              std::int64_t shots) {
  const std::vector<Segment> segments = segment(program);
  StateVector before_first_measurement(program.num_qubits());
  segments.front().gates.apply(before_first_measurement.data(), program.num_qubits());
  StateVector state(program.num_qubits());
  const std::size_t bytes = state.amplitudes().size() * sizeof(cplx);
  std::map<std::uint64_t, std::int64_t> counts;  // one entry per distinct record, not per shot
  for (std::int64_t shot = 0; shot < shots; ++shot) {
    std::memcpy(state.data(), before_first_measurement.data(), bytes);
    std::uint64_t record = 0;
    for (std::size_t s = 0; s < segments.size(); ++s) {
      if (s > 0) segments[s].gates.apply(state.data(), state.num_qubits());
      for (const Measurement& m : segments[s].measurements) {
        const std::uint64_t bit = collapse(state, m.qubit);
        const int pos = position_of(layout.cbits, m.cbit);
        record = (record & ~(1ull << pos)) | (bit << pos);
      }
    }
    ++counts[record];
  }
  return Histogram(counts.begin(), counts.end());
}

}  // namespace

RunResult run_program(const Program& program, std::int64_t shots) {
  if (!program.has_measurements()) {
    StateVector state(program.num_qubits());
    gates_from_zero_state(program).apply(state.data(), state.num_qubits());
    return RunResult::exact(std::move(state));
  }
  if (shots < 0) {
    throw std::invalid_argument("the shot count must be non-negative, got " + std::to_string(shots));
  }
  MeasurementLayout layout = layout_of(program);
  if (layout.cbits.size() > 62) throw std::invalid_argument("at most 62 classical bits can be measured");
  Histogram records = measurements_are_terminal(program)
                          ? sample_terminal(program, layout, shots)
                          : sample_shot_by_shot(program, layout, shots);
  return RunResult::sampled(program.num_qubits(), std::move(layout.cbits),
                            std::move(layout.cbit_of_qubit), std::move(records), shots);
}

}  // namespace tarnix
