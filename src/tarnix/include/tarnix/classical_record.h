// The classical bits of a measured program and the records of their values. A record is
// one word: bit j holds the j-th measured classical bit in ascending order. Outcomes over
// qubits come from the read-out (bit k on the k-th listed qubit) and are written into
// records here.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnix/program.h"
#include "tarnix/sampler.h"

namespace tarnix {

// Entries of MeasuredBits::cbit_of_qubit for a qubit whose outcome no classical bit holds.
inline constexpr int kNotMeasured = -1;
inline constexpr int kOutcomeOverwritten = -2;

struct MeasuredBits {
  MeasuredBits() = default;  // no classical bit
  explicit MeasuredBits(const Program& program);

  // The record bit of a measured classical bit.
  int position(int cbit) const;

  std::vector<int> cbits;  // the classical bits measured into, ascending
  // Per qubit, the classical bit that holds its latest kept outcome, or kNotMeasured, or
  // kOutcomeOverwritten when every classical bit it was measured into was written again
  // by another qubit. A classical bit keeps the outcome of the qubit measured into it last.
  std::vector<int> cbit_of_qubit;
};

// `record` with record bit `position` set to `bit` (0 or 1).
inline std::uint64_t with_bit(std::uint64_t record, int position, std::uint64_t bit) {
  return (record & ~(std::uint64_t{1} << position)) | (bit << position);
}

// Measurements that read the final state, in program order: they write the values of
// their qubits into a record, a classical bit written twice keeping the later value.
class FinalReads {
 public:
  FinalReads(const MeasuredBits& bits, const std::vector<Measurement>& measurements);

  // The qubits read, ascending: outcome bit k is the value of qubits()[k].
  const std::vector<int>& qubits() const { return qubits_; }
  // `record` with the classical bits these measurements write set from `outcome`.
  std::uint64_t operator()(std::uint64_t record, std::uint64_t outcome) const;

 private:
  std::vector<int> qubits_;
  std::vector<std::pair<int, int>> writes_;  // (record position, outcome bit), last write last
  std::uint64_t written_ = 0;                // the record positions written
};

// Sorts (record, count) pairs and merges equal records. Stops when the user interrupts (see
// interruption.h), however many records there are.
Histogram merged(Histogram records);

}  // namespace tarnix
