#include "tarnix/classical_record.h"

#include <algorithm>

#include "tarnix/bit_helpers.h"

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

}  // namespace tarnix
