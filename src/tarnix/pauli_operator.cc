#include "tarnix/pauli_operator.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "tarnix/interruption.h"

namespace tarnix {
namespace {

// Rank of the letter on the qubit `bit` (a one-bit mask) for ordering: X, Y, Z.
int letter_rank(const PauliString& p, std::uint64_t bit) {
  const bool x = (p.x & bit) != 0;
  const bool z = (p.z & bit) != 0;
  return z ? (x ? 1 : 2) : 0;
}

// The exponent k (mod 4) in P(a)·P(b) = i^k · P(a xor b). Per qubit, the cyclic
// products XY = iZ, YZ = iX, ZX = iY contribute +1 and the reversed ones -1.
unsigned product_phase(const PauliString& a, const PauliString& b) {
  const std::uint64_t xa = a.x & ~a.z, ya = a.x & a.z, za = ~a.x & a.z;
  const std::uint64_t xb = b.x & ~b.z, yb = b.x & b.z, zb = ~b.x & b.z;
  const int plus = std::popcount((xa & yb) | (ya & zb) | (za & xb));
  const int minus = std::popcount((ya & xb) | (za & yb) | (xa & zb));
  return static_cast<unsigned>(plus - minus) & 3u;
}

PauliString product_string(const PauliString& a, const PauliString& b) {
  return {a.x ^ b.x, a.z ^ b.z};
}

// -v, exactly, but +0.0 for a zero: coefficients keep the signed zeros that complex
// arithmetic gives (1j * 1j is (-1+0j), not (-1-0j)).
double negated(double v) { return 0.0 - v; }

cplx negated(cplx c) { return {negated(c.real()), negated(c.imag())}; }

// c · i^k, by swapping and negating parts so that the phase is exact.
cplx times_i_power(cplx c, unsigned k) {
  switch (k) {
    case 1: return {negated(c.imag()), c.real()};
    case 2: return negated(c);
    case 3: return {c.imag(), negated(c.real())};
    default: return c;
  }
}

PauliTerm multiply(const PauliTerm& a, const PauliTerm& b) {
  return {product_string(a.paulis, b.paulis),
          times_i_power(a.coef * b.coef, product_phase(a.paulis, b.paulis))};
}

bool terms_less(const PauliTerm& a, const PauliTerm& b) {
  return term_order_less(a.paulis, b.paulis);
}

// Sorts the terms and sums those on the same string, in their given order.
std::vector<PauliTerm> merged(std::vector<PauliTerm> terms) {
  std::stable_sort(terms.begin(), terms.end(), terms_less);
  std::vector<PauliTerm> out;
  out.reserve(terms.size());
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (const PauliTerm& t : terms) {
    meter.credit(1);
    if (!out.empty() && out.back().paulis == t.paulis) {
      out.back().coef += t.coef;
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// The merge of two sorted, duplicate-free term lists; `b` is negated when `subtract`.
std::vector<PauliTerm> merged_sum(const std::vector<PauliTerm>& a, const std::vector<PauliTerm>& b,
                                  bool subtract) {
  std::vector<PauliTerm> out;
  out.reserve(a.size() + b.size());
  auto ia = a.begin();
  auto ib = b.begin();
  auto from_b = [subtract](const PauliTerm& t) {
    return PauliTerm{t.paulis, subtract ? negated(t.coef) : t.coef};
  };
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  while (ia != a.end() && ib != b.end()) {
    meter.credit(1);
    if (terms_less(*ia, *ib)) {
      out.push_back(*ia++);
    } else if (terms_less(*ib, *ia)) {
      out.push_back(from_b(*ib++));
    } else {
      out.push_back({ia->paulis, subtract ? ia->coef - ib->coef : ia->coef + ib->coef});
      ++ia;
      ++ib;
    }
  }
  out.insert(out.end(), ia, a.end());
  for (; ib != b.end(); ++ib) out.push_back(from_b(*ib));
  return out;
}

[[noreturn]] void throw_bad_key(std::string_view key) {
  throw std::invalid_argument(
      "PauliOperator: bad term key \"" + std::string(key) +
      "\": write \"\" or \"I\" for the identity, or factors such as \"X0 Z1\" (X, Y or Z "
      "followed by a qubit index)");
}

[[noreturn]] void throw_qubit_out_of_range(std::string_view digits, std::string_view key) {
  throw std::invalid_argument("PauliOperator: qubit " + std::string(digits) + " in term key \"" +
                              std::string(key) + "\" is out of range (0 to " +
                              std::to_string(kMaxPauliQubits - 1) + ")");
}

// One factor such as "Y12" of `key`, as a one-qubit string.
PauliString parse_factor(std::string_view factor, std::string_view key) {
  const std::string_view digits = factor.substr(1);
  const bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  const char letter = factor.front();
  if (!all_digits || (letter != 'X' && letter != 'Y' && letter != 'Z')) throw_bad_key(key);

  unsigned long long qubit = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), qubit);
  if (error != std::errc{} || qubit >= static_cast<unsigned long long>(kMaxPauliQubits)) {
    throw_qubit_out_of_range(digits, key);
  }
  const std::uint64_t bit = std::uint64_t{1} << qubit;
  return {letter == 'Z' ? 0 : bit, letter == 'X' ? 0 : bit};
}

}  // namespace

std::vector<PauliFactor> factors_of(const PauliString& paulis) {
  std::vector<PauliFactor> out;
  out.reserve(static_cast<std::size_t>(std::popcount(paulis.qubit_mask())));
  for (std::uint64_t rest = paulis.qubit_mask(); rest != 0; rest &= rest - 1) {
    const std::uint64_t bit = rest & (~rest + 1);
    out.push_back({std::countr_zero(rest), "XYZ"[letter_rank(paulis, bit)]});
  }
  return out;
}

std::string to_text(const PauliString& paulis) {
  if (paulis.is_identity()) return "I";
  std::string out;
  for (const PauliFactor& f : factors_of(paulis)) {
    if (!out.empty()) out += ' ';
    out += f.letter;
    out += std::to_string(f.qubit);
  }
  return out;
}

bool term_order_less(const PauliString& a, const PauliString& b) {
  if (a.qubit_mask() != b.qubit_mask()) return a.qubit_mask() < b.qubit_mask();
  const std::uint64_t differing = (a.x ^ b.x) | (a.z ^ b.z);
  if (differing == 0) return false;
  const std::uint64_t lowest = differing & (~differing + 1);
  return letter_rank(a, lowest) < letter_rank(b, lowest);
}

PauliTerm parse_pauli_term(std::string_view key, cplx coef) {
  PauliString paulis;
  unsigned phase = 0;
  std::size_t pos = 0;
  while (pos < key.size()) {
    const std::size_t end = std::min(key.find(' ', pos), key.size());
    const std::string_view factor = key.substr(pos, end - pos);
    pos = end + 1;
    if (factor.empty() || factor == "I") continue;
    const PauliString next = parse_factor(factor, key);
    phase += product_phase(paulis, next);
    paulis = product_string(paulis, next);
  }
  return {paulis, times_i_power(coef, phase & 3u)};
}

PauliOperator::PauliOperator(std::vector<PauliTerm> terms) : terms_(merged(std::move(terms))) {}

PauliOperator& PauliOperator::operator+=(const PauliOperator& other) {
  terms_ = merged_sum(terms_, other.terms_, false);
  return *this;
}

PauliOperator& PauliOperator::operator-=(const PauliOperator& other) {
  terms_ = merged_sum(terms_, other.terms_, true);
  return *this;
}

PauliOperator& PauliOperator::operator*=(const PauliOperator& other) {
  std::vector<PauliTerm> products;
  products.reserve(terms_.size() * other.terms_.size());
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (const PauliTerm& a : terms_) {
    meter.credit(other.terms_.size());
    for (const PauliTerm& b : other.terms_) products.push_back(multiply(a, b));
  }
  terms_ = merged(std::move(products));
  return *this;
}

PauliOperator& PauliOperator::operator*=(cplx factor) {
  for (PauliTerm& t : terms_) t.coef = factor * t.coef;
  return *this;
}

bool PauliOperator::approx_equal(const PauliOperator& other, double tolerance) const {
  return std::equal(terms_.begin(), terms_.end(), other.terms_.begin(), other.terms_.end(),
                    [tolerance](const PauliTerm& a, const PauliTerm& b) {
                      return a.paulis == b.paulis && std::abs(a.coef - b.coef) <= tolerance;
                    });
}

PauliOperator operator+(PauliOperator a, const PauliOperator& b) {
  a += b;
  return a;
}

PauliOperator operator-(PauliOperator a, const PauliOperator& b) {
  a -= b;
  return a;
}

PauliOperator operator*(const PauliOperator& a, const PauliOperator& b) {
  PauliOperator out = a;
  out *= b;
  return out;
}

PauliOperator operator*(PauliOperator a, cplx factor) {
  a *= factor;
  return a;
}

PauliOperator operator-(const PauliOperator& a) { return PauliOperator() - a; }

}  // namespace tarnix
