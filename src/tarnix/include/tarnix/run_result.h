// What one run of a program leaves: the exact final state of a program without
// measurement, or the sampled outcomes of its classical bits.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tarnix/classical_record.h"
#include "tarnix/state_vector.h"
#include "tarnix/validation.h"

namespace tarnix {

class RunResult {
 public:
  static RunResult exact(StateVector state);
  // Records of the measured classical bits: record bit j holds bits.cbits[j].
  static RunResult sampled(int num_qubits, MeasuredBits bits, Histogram records, std::int64_t shots);

  bool is_sampled() const { return sampled_; }
  int num_qubits() const { return num_qubits_; }
  std::int64_t shots() const { return shots_; }
  std::vector<int> all_qubits() const;

  // The listed qubits, refused (see validation.h, messages naming `call`) when they cannot
  // be read out: outside the register, listed twice, or, for sampled results, not
  // measured or overwritten.
  std::vector<int> readable(std::string_view call, const std::vector<Integer>& qubits) const;

  // Exact results: the marginal probabilities of the listed qubits, index bit k on
  // qubits[k] (2^len entries). The qubits must be readable.
  std::vector<double> marginal(const std::vector<int>& qubits) const;
  // Sampled results: outcomes over the listed qubits (which must be readable), or over
  // every measured classical bit when `qubits` is null.
  Histogram histogram(const std::vector<int>* qubits) const;
  // Width of the keys of histogram(nullptr).
  int measured_cbit_count() const { return static_cast<int>(bits_.cbits.size()); }

 private:
  RunResult() = default;

  bool sampled_ = false;
  int num_qubits_ = 0;
  Amplitudes state_;
  MeasuredBits bits_;
  Histogram records_;
  std::int64_t shots_ = 0;
};

}  // namespace tarnix
