#include "tarnix/validation.h"

#include <algorithm>
#include <initializer_list>

namespace tarnix {
namespace {

// The message table. Each "{}" takes the next value given with the message.
enum class Message {
  NonNegative,
  AtMost,
  QubitRepeatedOnGate,
  ControlIsOwnQubit,
  GateQubitCount,
  GateAngleCount,
  MeasurePairs,
  QubitOutsideRegister,
  QubitOfSizeOutsideRegister,
  QubitListedTwice,
  QubitNotMeasured,
  QubitOverwritten,
  CircuitBeyondState,
  AmplitudeCount,
};

constexpr std::string_view kMessages[] = {
    "{} must be non-negative, got {}",
    "{} must be at most {}, got {}",
    "a qubit appears more than once among the gate's qubits and controls",
    "control qubit {} is one of the gate's own qubits",
    "the gate takes {} qubit(s), got {}",
    "the gate takes {} angle(s), got {}",
    "{} qubit(s) but {} classical bit(s)",
    "qubit {} is not in the program's {}-qubit register",
    "{}qubit index of {} bits is not in the program's {}-qubit register",
    "qubit {} is listed more than once",
    "qubit {} is not measured",
    "qubit {} is not readable: a later measurement of another qubit overwrote its classical bit",
    "the circuit acts on qubit {} of a {}-qubit state",
    "{} qubit(s) take 2^{} amplitudes, got {}",
};

// What the range checks name.
constexpr std::string_view kQubitIndex = "qubit index";
constexpr std::string_view kClassicalBitIndex = "classical bit index";
constexpr std::string_view kQubitCount = "the number of qubits";
constexpr std::string_view kShotCount = "the shot count";
constexpr std::string_view kSeed = "the seed";

std::string text_of(std::string_view s) { return std::string(s); }
std::string text_of(const Integer& v) { return v.text(); }
template <class Number>
std::string text_of(Number v) {
  return std::to_string(v);
}

std::string filled(Message id, std::initializer_list<std::string> values) {
  const std::string_view pattern = kMessages[static_cast<std::size_t>(id)];
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "{}") == 0 && value != values.end()) {
      out += *value++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

template <class... Values>
[[noreturn]] void refuse_with(std::string_view call, Message id, const Values&... values) {
  refuse(call, filled(id, {text_of(values)...}));
}

template <class... Values>
[[noreturn]] void refuse_index(std::string_view call, Message id, const Values&... values) {
  throw std::out_of_range(refusal_text(call, filled(id, {text_of(values)...})));
}

std::uint64_t in_range(std::string_view call, std::string_view what, const Integer& value, std::uint64_t max) {
  if (value.negative()) refuse_with(call, Message::NonNegative, what, value);
  if (!value.fits_64_bits() || value.magnitude() > max) refuse_with(call, Message::AtMost, what, max, value);
  return value.magnitude();
}

void refuse_if_listed_before(std::string_view call, const std::vector<int>& qubits, std::size_t k) {
  const auto end = qubits.begin() + static_cast<std::ptrdiff_t>(k);
  if (std::find(qubits.begin(), end, qubits[k]) != end) refuse_with(call, Message::QubitListedTwice, qubits[k]);
}

}  // namespace

std::string refusal_text(std::string_view call, std::string_view text) {
  std::string out(call);
  out += ": ";
  out += text;
  return out;
}

void refuse(std::string_view call, std::string_view text) {
  throw std::invalid_argument(refusal_text(call, text));
}

Integer Integer::from_unsigned(std::uint64_t value) {
  Integer i;
  i.magnitude_ = value;
  return i;
}

Integer Integer::beyond_64_bits(bool negative, std::string digits) {
  Integer i;
  i.negative_ = negative;
  i.text_ = std::move(digits);
  return i;
}

Integer Integer::of_bits(bool negative, std::size_t bits) {
  Integer i;
  i.negative_ = negative;
  i.named_by_size_ = true;
  i.magnitude_ = bits;
  i.text_ = (negative ? "a negative integer of " : "an integer of ") + std::to_string(bits) + " bits";
  return i;
}

std::string Integer::text() const {
  if (!text_.empty()) return text_;
  std::string out = negative_ ? "-" : "";
  out += std::to_string(magnitude_);
  return out;
}

int checked_qubit(std::string_view call, const Integer& qubit) {
  return static_cast<int>(in_range(call, kQubitIndex, qubit, kMaxQubitIndex));
}

int checked_classical_bit(std::string_view call, const Integer& cbit) {
  return static_cast<int>(in_range(call, kClassicalBitIndex, cbit, kMaxClassicalBitIndex));
}

int checked_qubit_count(std::string_view call, const Integer& num_qubits) {
  return static_cast<int>(in_range(call, kQubitCount, num_qubits, std::numeric_limits<int>::max()));
}

std::int64_t checked_shots(std::string_view call, const Integer& shots) {
  return static_cast<std::int64_t>(in_range(call, kShotCount, shots, std::numeric_limits<std::int64_t>::max()));
}

std::uint64_t checked_seed(std::string_view call, const Integer& seed) {
  return in_range(call, kSeed, seed, std::numeric_limits<std::uint64_t>::max());
}

std::vector<int> checked_qubits(std::string_view call, const std::vector<Integer>& qubits) {
  std::vector<int> out;
  out.reserve(qubits.size());
  for (const Integer& q : qubits) out.push_back(checked_qubit(call, q));
  return out;
}

void check_gate_qubits_distinct(std::string_view gate, const std::vector<int>& qubits) {
  std::vector<int> sorted = qubits;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    refuse_with(gate, Message::QubitRepeatedOnGate);
  }
}

void check_control_not_own_qubit(std::string_view gate, int control, const std::vector<int>& own) {
  if (std::find(own.begin(), own.end(), control) != own.end()) {
    refuse_with(gate, Message::ControlIsOwnQubit, control);
  }
}

void check_gate_arity(std::string_view gate, std::size_t qubits_wanted, std::size_t qubits_given,
                      std::size_t angles_wanted, std::size_t angles_given) {
  if (qubits_given != qubits_wanted) refuse_with(gate, Message::GateQubitCount, qubits_wanted, qubits_given);
  if (angles_given != angles_wanted) refuse_with(gate, Message::GateAngleCount, angles_wanted, angles_given);
}

void check_measure_pairs(std::string_view call, std::size_t qubits, std::size_t cbits) {
  if (qubits != cbits) refuse_with(call, Message::MeasurePairs, qubits, cbits);
}

void check_qubit_list(std::string_view call, const std::vector<int>& qubits) {
  for (std::size_t k = 0; k < qubits.size(); ++k) {
    checked_qubit(call, qubits[k]);
    refuse_if_listed_before(call, qubits, k);
  }
}

std::vector<int> checked_listed_qubits(std::string_view call, const std::vector<Integer>& qubits, int num_qubits) {
  std::vector<int> out;
  out.reserve(qubits.size());
  for (const Integer& q : qubits) {
    const bool inside = !q.negative() && q.fits_64_bits() && q.magnitude() < static_cast<std::uint64_t>(num_qubits);
    if (!inside) {
      if (q.size_in_bits() == 0) refuse_index(call, Message::QubitOutsideRegister, q, num_qubits);
      const std::string_view sign = q.negative() ? "negative " : "";
      refuse_index(call, Message::QubitOfSizeOutsideRegister, sign, q.size_in_bits(), num_qubits);
    }
    out.push_back(static_cast<int>(q.magnitude()));
    refuse_if_listed_before(call, out, out.size() - 1);
  }
  return out;
}

void check_qubit_measured(std::string_view call, int qubit, bool measured, bool still_held) {
  if (!measured) refuse_with(call, Message::QubitNotMeasured, qubit);
  if (!still_held) refuse_with(call, Message::QubitOverwritten, qubit);
}

void check_circuit_fits_state(std::string_view call, int highest_qubit, int num_qubits) {
  if (highest_qubit >= num_qubits) refuse_with(call, Message::CircuitBeyondState, highest_qubit, num_qubits);
}

void check_amplitude_count(std::string_view call, std::size_t num_qubits, std::size_t amplitudes) {
  const bool fits = num_qubits <= static_cast<std::size_t>(kMaxIndexBits) &&
                    amplitudes == (std::size_t{1} << num_qubits);
  if (!fits) refuse_with(call, Message::AmplitudeCount, num_qubits, num_qubits, amplitudes);
}

}  // namespace tarnix
