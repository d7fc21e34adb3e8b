#include "tarnix/classical_record.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tarnix/bit_helpers.h"
#include "tarnix/interruption.h"

namespace tarnix {
namespace {

std::vector<int> sorted_unique(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::vector<Measurement> measurements_of(const Program& program) {
  std::vector<Measurement> out;
  for (const Operation& op : program.operations()) {
    if (const Measurement* m = std::get_if<Measurement>(&op)) out.push_back(*m);
  }
  return out;
}

// Below this many records a comparison sort is as fast, and too short to need stopping.
constexpr std::size_t kRadixSortFrom = std::size_t{1} << 12;
// Records handled between two credits to the interruption meter.
constexpr std::size_t kStretch = std::size_t{1} << 12;

// step(i) for every i below n, stoppable between stretches of records.
template <class Step>
void in_stretches(std::size_t n, InterruptionMeter& meter, Step step) {
  for (std::size_t begin = 0; begin < n; begin += kStretch) {
    const std::size_t end = std::min(n, begin + kStretch);
    for (std::size_t i = begin; i < end; ++i) step(i);
    meter.credit(end - begin);
  }
}

// Sorts by record: one stable pass per byte, from the lowest (a least-significant-digit radix
// sort), over the bytes in which some records differ. A comparison sort of millions of
// records would take a second without a point to stop at; this takes a few passes, each
// stoppable. Scratch: one more table of the records.
void sort_by_record(Histogram& records) {
  const std::size_t n = records.size();
  if (n < kRadixSortFrom) {
    std::sort(records.begin(), records.end());
    return;
  }
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  const std::uint64_t first = records.front().first;
  std::uint64_t differing = 0;
  in_stretches(n, meter, [&](std::size_t i) { differing |= records[i].first ^ first; });
  Histogram sorted(n);
  for (int shift = 0; shift < 64; shift += 8) {
    if (((differing >> shift) & 0xffu) == 0) continue;
    std::array<std::size_t, 256> next{};  // per byte value: its count, then its next slot
    in_stretches(n, meter, [&](std::size_t i) { ++next[(records[i].first >> shift) & 0xffu]; });
    std::size_t slot = 0;
    for (std::size_t& entry : next) slot += std::exchange(entry, slot);
    in_stretches(n, meter, [&](std::size_t i) { sorted[next[(records[i].first >> shift) & 0xffu]++] = records[i]; });
    records.swap(sorted);
  }
}

}  // namespace

MeasuredBits::MeasuredBits(const Program& program) {
  const std::vector<Measurement> all = measurements_of(program);
  for (const Measurement& m : all) cbits.push_back(m.cbit);
  cbits = sorted_unique(std::move(cbits));

  std::vector<int> last_writer(cbits.size());
  for (const Measurement& m : all) last_writer[static_cast<std::size_t>(position(m.cbit))] = m.qubit;
  cbit_of_qubit.assign(static_cast<std::size_t>(program.num_qubits()), kNotMeasured);
  for (const Measurement& m : all) {
    const bool kept = last_writer[static_cast<std::size_t>(position(m.cbit))] == m.qubit;
    int& cbit = cbit_of_qubit[static_cast<std::size_t>(m.qubit)];
    if (kept) {
      cbit = m.cbit;
    } else if (cbit == kNotMeasured) {
      cbit = kOutcomeOverwritten;
    }
  }
}

int MeasuredBits::position(int cbit) const { return position_of(cbits, cbit); }

FinalReads::FinalReads(const MeasuredBits& bits, const std::vector<Measurement>& measurements) {
  for (const Measurement& m : measurements) qubits_.push_back(m.qubit);
  qubits_ = sorted_unique(std::move(qubits_));
  for (const Measurement& m : measurements) {
    const int position = bits.position(m.cbit);
    writes_.emplace_back(position, position_of(qubits_, m.qubit));
    written_ |= std::uint64_t{1} << position;
  }
}

std::uint64_t FinalReads::operator()(std::uint64_t record, std::uint64_t outcome) const {
  record &= ~written_;
  for (const auto& [position, bit] : writes_) record = with_bit(record, position, (outcome >> bit) & 1u);
  return record;
}

Histogram merged(Histogram records) {
  sort_by_record(records);
  Histogram out;
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  in_stretches(records.size(), meter, [&](std::size_t i) {
    const auto& [value, count] = records[i];
    if (!out.empty() && out.back().first == value) {
      out.back().second += count;
    } else {
      out.emplace_back(value, count);
    }
  });
  return out;
}

}  // namespace tarnix
