// What one run of a program leaves: the exact final state of a program without
// measurement, or the sampled outcomes of its classical bits.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tarnix/state_vector.h"

namespace tarnix {

// Entries of cbit_of_qubit for a qubit whose outcome no classical bit holds.
inline constexpr int kNotMeasured = -1;
inline constexpr int kOutcomeOverwritten = -2;

// Observed outcomes: (value, count) in ascending value order, counts > 0.
using Histogram = std::vector<std::pair<std::uint64_t, std::int64_t>>;

class RunResult {
 public:
  static RunResult exact(StateVector state);
  // record bit j holds classical bit cbits[j]; cbit_of_qubit[q] is the classical bit that
  // holds the latest kept outcome of qubit q, or kNotMeasured, or kOutcomeOverwritten when
  // every classical bit it was measured into was written again by another qubit.
  static RunResult sampled(int num_qubits, std::vector<int> cbits, std::vector<int> cbit_of_qubit,
                           Histogram records, std::int64_t shots);

  bool is_sampled() const { return sampled_; }
  int num_qubits() const { return num_qubits_; }
  std::int64_t shots() const { return shots_; }
  std::vector<int> all_qubits() const;

  // Exact results: the marginal probabilities of the listed qubits, index bit k on
  // qubits[k] (2^len entries). Qubits must be distinct and below num_qubits.
  std::vector<double> marginal(const std::vector<int>& qubits) const;
  // Sampled results: outcomes over the listed qubits (each must have been measured), or
  // over every measured classical bit when `qubits` is null.
  Histogram histogram(const std::vector<int>* qubits) const;
  // Width of the keys of histogram(nullptr).
  int measured_cbit_count() const { return static_cast<int>(cbits_.size()); }

 private:
  RunResult() = default;
  void check_qubits(const std::vector<int>& qubits) const;

  bool sampled_ = false;
  int num_qubits_ = 0;
  std::vector<cplx> state_;
  std::vector<int> cbits_;
  std::vector<int> cbit_of_qubit_;
  Histogram records_;
  std::int64_t shots_ = 0;
};

}  // namespace tarnix
