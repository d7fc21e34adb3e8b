// The checks of what callers give the SDK, with the one table of their messages.
//
// Every message starts with the name of the call that refused the value, as the caller
// wrote it ("measure", "run", "get_prob_dict"; a gate's own name for its qubits and
// controls), a colon and a blank, then says what must hold and what was given:
//     "H: qubit index must be non-negative, got -1"
// A refused value raises std::invalid_argument; a qubit outside the register it is read
// from raises std::out_of_range. Refusals for lack of memory are not argument checks:
// they name the state and the memory it needs (see memory_limits.h).
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// The most bits a basis index, a read-out outcome or a record of classical bits has: a
// count of 2^62 entries is still a positive signed 64-bit number, as the loops over them
// and the shot counts are.
inline constexpr int kMaxIndexBits = 62;

// The largest qubit index a gate takes. A program grows its register to one past its
// highest qubit; that count is then refused for memory (memory_limits.h), not here.
inline constexpr std::int64_t kMaxQubitIndex = std::numeric_limits<int>::max();
// Classical bits are numbered below kMaxIndexBits, so every bit of a program's classical
// register fits one record of a run.
inline constexpr std::int64_t kMaxClassicalBitIndex = kMaxIndexBits - 1;

// An integer argument as the caller gave it, of any size: Python ints reach the checks
// unchanged, so that a value beyond 64 bits is refused in the same words as any other.
class Integer {
 public:
  Integer() = default;
  Integer(std::int64_t value)  // NOLINT: C++ callers pass plain integers
      : negative_(value < 0),
        magnitude_(value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value)) {}
  static Integer from_unsigned(std::uint64_t value);
  // A value whose magnitude needs more than 64 bits, named in messages by its decimal digits,
  // or by its size in bits where its digits are too many to write.
  static Integer beyond_64_bits(bool negative, std::string digits);
  static Integer of_bits(bool negative, std::size_t bits);

  bool negative() const { return negative_; }
  // The magnitude when it fits 64 bits.
  bool fits_64_bits() const { return text_.empty(); }
  std::uint64_t magnitude() const { return magnitude_; }
  // The size in bits of a value named by its size; 0 for any other.
  std::uint64_t size_in_bits() const { return named_by_size_ ? magnitude_ : 0; }
  // Its digits, or "an integer of N bits" ("a negative integer of N bits").
  std::string text() const;

 private:
  // As small as a 64-bit value and an empty string, since argument lists are vectors of
  // these: the flag fits beside the sign, and a value named by its size keeps that size in
  // the magnitude, which only values of 64 bits use otherwise.
  bool negative_ = false;
  bool named_by_size_ = false;
  std::uint64_t magnitude_ = 0;
  std::string text_;  // set only beyond 64 bits
};

// "<call>: <text>", the form of every message.
std::string refusal_text(std::string_view call, std::string_view text);
[[noreturn]] void refuse(std::string_view call, std::string_view text);

// Integer arguments, each within its own range.
int checked_qubit(std::string_view call, const Integer& qubit);
int checked_classical_bit(std::string_view call, const Integer& cbit);
int checked_qubit_count(std::string_view call, const Integer& num_qubits);
std::int64_t checked_shots(std::string_view call, const Integer& shots);
std::uint64_t checked_seed(std::string_view call, const Integer& seed);
// Each a qubit index.
std::vector<int> checked_qubits(std::string_view call, const std::vector<Integer>& qubits);

// A gate's own qubits and added controls.
void check_gate_qubits_distinct(std::string_view gate, const std::vector<int>& qubits);
void check_control_not_own_qubit(std::string_view gate, int control, const std::vector<int>& own);
void check_gate_arity(std::string_view gate, std::size_t qubits_wanted, std::size_t qubits_given,
                      std::size_t angles_wanted, std::size_t angles_given);

// measure(qlist, clist): one classical bit per qubit.
void check_measure_pairs(std::string_view call, std::size_t qubits, std::size_t cbits);

// A list of qubits: each a qubit index, none twice.
void check_qubit_list(std::string_view call, const std::vector<int>& qubits);
// Qubits listed for a read-out of a register of num_qubits: each inside it, none twice.
std::vector<int> checked_listed_qubits(std::string_view call, const std::vector<Integer>& qubits, int num_qubits);
// A qubit of a sampled read-out: measured, and its outcome still held by a classical bit.
void check_qubit_measured(std::string_view call, int qubit, bool measured, bool still_held);

// A circuit applied to a state of num_qubits: every qubit below it.
void check_circuit_fits_state(std::string_view call, int highest_qubit, int num_qubits);

// An amplitude vector for `num_qubits` listed qubits: 2^num_qubits entries.
void check_amplitude_count(std::string_view call, std::size_t num_qubits, std::size_t amplitudes);

}  // namespace tarnix
