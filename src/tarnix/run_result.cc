#include "tarnix/run_result.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace tarnix {

RunResult RunResult::exact(StateVector state) {
  RunResult r;
  r.num_qubits_ = state.num_qubits();
  r.state_ = std::move(state).take_amplitudes();
  return r;
}

RunResult RunResult::sampled(int num_qubits, std::vector<int> cbits, std::vector<int> cbit_of_qubit,
                             Histogram records, std::int64_t shots) {
  RunResult r;
  r.sampled_ = true;
  r.num_qubits_ = num_qubits;
  r.cbits_ = std::move(cbits);
  r.cbit_of_qubit_ = std::move(cbit_of_qubit);
  r.records_ = std::move(records);
  r.shots_ = shots;
  return r;
}

std::vector<int> RunResult::all_qubits() const {
  std::vector<int> qubits(static_cast<std::size_t>(num_qubits_));
  for (int q = 0; q < num_qubits_; ++q) qubits[static_cast<std::size_t>(q)] = q;
  return qubits;
}

void RunResult::check_qubits(const std::vector<int>& qubits) const {
  std::vector<int> seen;
  for (int q : qubits) {
    if (q < 0 || q >= num_qubits_) {
      throw std::out_of_range("qubit " + std::to_string(q) + " is not in the program's " +
                              std::to_string(num_qubits_) + "-qubit register");
    }
    if (std::find(seen.begin(), seen.end(), q) != seen.end()) {
      throw std::invalid_argument("qubit " + std::to_string(q) + " is listed more than once");
    }
    seen.push_back(q);
  }
  if (qubits.size() > 62) throw std::invalid_argument("at most 62 qubits can be read out at once");
}

std::vector<double> RunResult::marginal(const std::vector<int>& qubits) const {
  check_qubits(qubits);
  const std::size_t width = qubits.size();
  std::vector<double> out(std::size_t{1} << width, 0.0);
  const bool whole_register = width == static_cast<std::size_t>(num_qubits_) &&
                              std::is_sorted(qubits.begin(), qubits.end());
  for (std::size_t i = 0; i < state_.size(); ++i) {
    std::size_t index = i;
    if (!whole_register) {
      index = 0;
      for (std::size_t k = 0; k < width; ++k) index |= ((i >> qubits[k]) & 1u) << k;
    }
    out[index] += std::norm(state_[i]);
  }
  for (double& p : out) p = std::clamp(p, 0.0, 1.0);
  return out;
}

Histogram RunResult::histogram(const std::vector<int>* qubits) const {
  if (qubits == nullptr) return records_;
  check_qubits(*qubits);
  // For each listed qubit, the position of its classical bit within a record.
  std::vector<int> positions;
  for (int q : *qubits) {
    const int c = cbit_of_qubit_[static_cast<std::size_t>(q)];
    if (c < 0) throw std::invalid_argument("qubit " + std::to_string(q) + " is not measured");
    positions.push_back(static_cast<int>(std::lower_bound(cbits_.begin(), cbits_.end(), c) - cbits_.begin()));
  }
  std::map<std::uint64_t, std::int64_t> merged;
  for (const auto& [record, count] : records_) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) value |= ((record >> positions[k]) & 1u) << k;
    merged[value] += count;
  }
  return Histogram(merged.begin(), merged.end());
}

std::string bit_key(std::uint64_t value, int width) {
  std::string key(static_cast<std::size_t>(width), '0');
  for (int k = 0; k < width; ++k) {
    if ((value >> k) & 1u) key[static_cast<std::size_t>(width - 1 - k)] = '1';
  }
  return key;
}

}  // namespace tarnix
