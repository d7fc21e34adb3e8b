#include "tarnix/run_result.h"

#include "tarnix/interruption.h"
#include "tarnix/state_readout.h"

namespace tarnix {

RunResult RunResult::exact(StateVector state) {
  RunResult r;
  r.num_qubits_ = state.num_qubits();
  r.state_ = std::move(state).take_amplitudes();
  return r;
}

RunResult RunResult::sampled(int num_qubits, MeasuredBits bits, Histogram records, std::int64_t shots) {
  RunResult r;
  r.sampled_ = true;
  r.num_qubits_ = num_qubits;
  r.bits_ = std::move(bits);
  r.records_ = std::move(records);
  r.shots_ = shots;
  return r;
}

std::vector<int> RunResult::all_qubits() const {
  std::vector<int> qubits(static_cast<std::size_t>(num_qubits_));
  for (int q = 0; q < num_qubits_; ++q) qubits[static_cast<std::size_t>(q)] = q;
  return qubits;
}

std::vector<int> RunResult::readable(std::string_view call, const std::vector<Integer>& listed) const {
  std::vector<int> qubits = checked_listed_qubits(call, listed, num_qubits_);
  if (!sampled_) return qubits;
  for (int q : qubits) {
    const int cbit = bits_.cbit_of_qubit[static_cast<std::size_t>(q)];
    check_qubit_measured(call, q, cbit != kNotMeasured, cbit != kOutcomeOverwritten);
  }
  return qubits;
}

std::vector<double> RunResult::marginal(const std::vector<int>& qubits) const {
  return tarnix::marginal(state_.data(), num_qubits_, qubits);
}

Histogram RunResult::histogram(const std::vector<int>* qubits) const {
  if (qubits == nullptr) return records_;
  // For each listed qubit, the position of its classical bit within a record.
  std::vector<int> positions;
  for (int q : *qubits) positions.push_back(bits_.position(bits_.cbit_of_qubit[static_cast<std::size_t>(q)]));
  Histogram values;
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (const auto& [record, count] : records_) {
    meter.credit(1);
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) value |= ((record >> positions[k]) & 1u) << k;
    values.emplace_back(value, count);
  }
  return merged(std::move(values));
}

}  // namespace tarnix
