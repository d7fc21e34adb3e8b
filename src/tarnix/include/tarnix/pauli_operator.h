// Pauli operators: complex linear combinations of products of one-qubit Pauli matrices,
// with exact products (phases included) and like terms merged.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

using cplx = std::complex<double>;

// A product of one-qubit Paulis, one bit per qubit in each mask (qubit k is bit k):
// X is (x=1, z=0), Y is (x=1, z=1), Z is (x=0, z=1); both bits 0 is the identity there.
// Y stands for the Pauli Y itself, not for X·Z.
struct PauliString {
  std::uint64_t x = 0;
  std::uint64_t z = 0;

  std::uint64_t qubit_mask() const { return x | z; }
  bool is_identity() const { return qubit_mask() == 0; }
  bool operator==(const PauliString&) const = default;
};

// Masks are 64 bits wide.
inline constexpr int kMaxPauliQubits = 64;

struct PauliFactor {
  int qubit;
  char letter;  // 'X', 'Y' or 'Z'
};

struct PauliTerm {
  PauliString paulis;
  cplx coef;
};

// The one-qubit factors of a string, in ascending qubit order; none for the identity.
std::vector<PauliFactor> factors_of(const PauliString& paulis);

// "X0 Z1" in ascending qubit order, "I" for the identity.
std::string to_text(const PauliString& paulis);

// The order of terms: the identity first, then by the qubits as a bit mask (Z0, Z1,
// Z0 Z1, Z2, ...); strings on the same qubits by their letters from the lowest qubit
// up, X before Y before Z.
bool term_order_less(const PauliString& a, const PauliString& b);

// Reads a term key: "" or "I" is the identity, otherwise blank-separated factors, each
// X, Y or Z followed by a decimal qubit index ("X0 Z1"); an "I" factor stands for
// nothing. The factors are multiplied in the order written, so the returned term
// carries `coef` times the phase of that product ("X0 Y0" is i·Z0).
// Throws std::invalid_argument for any other key.
PauliTerm parse_pauli_term(std::string_view key, cplx coef);

// Operations on many terms stop when the user interrupts (see interruption.h), leaving
// their operands as they were.
class PauliOperator {
 public:
  PauliOperator() = default;
  // Sums the terms; like terms merge, and terms whose coefficient is zero are kept.
  explicit PauliOperator(std::vector<PauliTerm> terms);

  // Sorted by term_order_less, one term per Pauli string.
  const std::vector<PauliTerm>& terms() const { return terms_; }

  PauliOperator& operator+=(const PauliOperator& other);
  PauliOperator& operator-=(const PauliOperator& other);
  PauliOperator& operator*=(const PauliOperator& other);
  PauliOperator& operator*=(cplx factor);

  // Same Pauli strings, and every pair of coefficients within `tolerance`.
  bool approx_equal(const PauliOperator& other, double tolerance) const;

 private:
  std::vector<PauliTerm> terms_;
};

PauliOperator operator+(PauliOperator a, const PauliOperator& b);
PauliOperator operator-(PauliOperator a, const PauliOperator& b);
PauliOperator operator*(const PauliOperator& a, const PauliOperator& b);
PauliOperator operator*(PauliOperator a, cplx factor);
PauliOperator operator-(const PauliOperator& a);

}  // namespace tarnix
