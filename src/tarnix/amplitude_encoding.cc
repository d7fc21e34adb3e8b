#include "tarnix/amplitude_encoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "tarnix/interruption.h"
#include "tarnix/validation.h"
#include "tarnix/walsh_hadamard.h"

// The state is prepared in two stages, each a list of uniformly controlled rotations:
//  1. magnitudes: a binary tree of RY rotations, most significant qubit first; the node
//     for the value j of the qubits above qubit k splits the weight of its subtree between
//     bit k = 0 and bit k = 1. For a real vector the lowest level takes the signs too, so
//     a real vector needs no second stage.
//  2. phases (complex vectors): the diagonal diag(e^{i phi_i}) as RZ rotations, level by
//     level from qubit 0 up; each level leaves the mean phase of every pair to the level
//     above, and the top qubit's two remaining phases are set by U1 and RZ, which also
//     realise the global phase with real gates (so a controlled copy stays correct).
// A rotation uniformly controlled by m qubits becomes at most 2^m rotations and 2^m CNOTs;
// angles of nodes that carry no amplitude are free and chosen to save gates.

namespace tarnix {
namespace {

// x as Python's repr() writes it; a NaN is "nan" whatever its sign bit.
std::string number_text(double x) {
  if (std::isnan(x)) return "nan";
  char buffer[32];
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, end.ptr);
}

constexpr std::string_view kCall = "amplitude_encode";

// The sum of the squared moduli of v scaled by 2^-exponent (exactly: a power of two).
double scaled_sum_of_squares(const std::vector<cplx>& v, int exponent) {
  double squared = 0.0;
  for (const cplx& a : v) squared += std::norm(cplx(std::ldexp(a.real(), -exponent), std::ldexp(a.imag(), -exponent)));
  return squared;
}

// The Euclidean norm of v: inf when an entry is infinite, NaN when one is NaN. A finite
// vector whose squares overflow or underflow is summed again scaled by a power of two,
// so that the norm reported is the vector's own, not inf or 0.
double norm_of(const std::vector<cplx>& v) {
  double squared = 0.0;
  for (const cplx& a : v) squared += std::norm(a);
  if (squared >= std::numeric_limits<double>::min() && squared <= std::numeric_limits<double>::max()) {
    return std::sqrt(squared);
  }
  double largest = 0.0;
  for (const cplx& a : v) largest = std::max({largest, std::abs(a.real()), std::abs(a.imag())});
  if (largest == 0.0 || !std::isfinite(largest) || std::isnan(squared)) return std::sqrt(squared);
  int exponent = 0;
  std::frexp(largest, &exponent);
  return std::ldexp(std::sqrt(scaled_sum_of_squares(v, exponent)), exponent);
}

// The norm of v, which must be 1 within the tolerance for its precision.
double checked_norm(std::size_t num_qubits, const std::vector<cplx>& v, double tolerance) {
  check_amplitude_count(kCall, num_qubits, v.size());
  const double norm = norm_of(v);
  if (!(std::abs(norm - 1.0) <= tolerance)) {  // also refuses NaN
    refuse(kCall, "the vector must have unit norm, its norm is " + number_text(norm));
  }
  return norm;
}

// The gates are made here from qubits and angles already checked.
Gate gate(GateKind kind, std::initializer_list<int> qubits, std::initializer_list<double> angles) {
  return Gate{kind, false, qubits, angles, {}};
}

// The state the circuit prepares: v scaled to norm 1, as the rotations realise it.
std::shared_ptr<const PreparedState> prepared_state(const std::vector<int>& qubits, const std::vector<cplx>& v,
                                                    double norm) {
  auto state = std::make_shared<PreparedState>(PreparedState{qubits, v});
  for (cplx& a : state->amplitudes) a /= norm;
  return state;
}

bool is_real(const std::vector<cplx>& v) {
  return std::all_of(v.begin(), v.end(), [](const cplx& a) { return a.imag() == 0.0; });
}

// Angles where needed[j] is false may take any value. Copying values across a control bit,
// wherever that overrides no needed value, makes the angles independent of that bit, so
// its CNOTs drop out: a basis state needs one RY per set bit. The rest become 0.
void fill_free_angles(std::vector<double>& angles, std::vector<bool> needed) {
  for (std::size_t bit = 1; bit < angles.size(); bit <<= 1) {
    interruption_point();
    bool independent = true;
    for (std::size_t j = 0; j < angles.size() && independent; ++j) {
      if (!(j & bit) && needed[j] && needed[j | bit]) independent = angles[j] == angles[j | bit];
    }
    if (!independent) continue;
    for (std::size_t j = 0; j < angles.size(); ++j) {
      if ((j & bit) || needed[j] == needed[j | bit]) continue;
      const std::size_t from = needed[j] ? j : j | bit;
      angles[j] = angles[j | bit] = angles[from];
      needed[j] = needed[j | bit] = true;
    }
  }
  for (std::size_t j = 0; j < angles.size(); ++j) {
    if (!needed[j]) angles[j] = 0.0;
  }
}

// The rotation `kind` on `target` by angles[j] where the controls hold the value j (bit b
// of j on controls[b]). A CNOT from a control flips the sign of the rotations after it
// wherever that control is 1, so rotations beta_l placed after the CNOT pattern gray(l)
// add up to sum_l (-1)^popcount(j & gray(l)) beta_l on value j; beta is the inverse of that
// transform. Only non-zero rotations are placed, with the CNOTs that change the pattern
// between them, and the pattern is undone at the end.
class UniformRotation {
 public:
  UniformRotation(GateKind kind, int target, std::vector<int> controls, std::vector<double> angles)
      : kind_(kind), target_(target), controls_(std::move(controls)) {
    if (std::all_of(angles.begin(), angles.end(), [](double a) { return a == 0.0; })) return;
    walsh_hadamard(angles);
    const double scale = 1.0 / static_cast<double>(angles.size());
    for (double& a : angles) a *= scale;
    betas_ = std::move(angles);
  }

  std::size_t gate_count() const {
    std::size_t count = 0;
    walk([&](int) { ++count; }, [&](double) { ++count; });
    return count;
  }

  void append_to(Circuit& circuit) const {
    walk([&](int control) { circuit.gates.push_back(gate(GateKind::CNOT, {control, target_}, {})); },
         [&](double beta) { circuit.gates.push_back(gate(kind_, {target_}, {beta})); });
  }

 private:
  // cnot(control) and rotation(beta) for each gate in order.
  template <class Cnot, class Rotation>
  void walk(Cnot cnot, Rotation rotation) const {
    auto flip = [&](std::uint64_t changed) {
      for (std::size_t b = 0; b < controls_.size(); ++b) {
        if ((changed >> b) & 1u) cnot(controls_[b]);
      }
    };
    std::uint64_t pattern = 0;
    InterruptionMeter meter(InterruptionMeter::kItemBudget);
    for (std::uint64_t l = 0; l < betas_.size(); ++l) {
      meter.credit(1);
      const std::uint64_t gray = l ^ (l >> 1);
      if (betas_[gray] == 0.0) continue;
      flip(pattern ^ gray);
      pattern = gray;
      rotation(betas_[gray]);
    }
    flip(pattern);
  }

  GateKind kind_;
  int target_;
  std::vector<int> controls_;
  std::vector<double> betas_;  // empty when every angle is 0
};

std::vector<int> qubits_above(const std::vector<int>& qubits, std::size_t k) {
  return std::vector<int>(qubits.begin() + static_cast<std::ptrdiff_t>(k) + 1, qubits.end());
}

// One level of the tree: angle j for the node where the qubits above hold j; needed[j] is
// false where the node carries no amplitude.
struct Level {
  std::vector<double> angles;
  std::vector<bool> needed;

  explicit Level(std::size_t size) : angles(size, 0.0), needed(size, false) {}
};

// The RY levels of the magnitude tree (level k splits on bit k), lowest first.
std::vector<Level> magnitude_levels(const std::vector<cplx>& v, bool real) {
  std::vector<Level> levels;
  Level leaves(v.size() / 2);
  std::vector<double> weights(v.size() / 2);
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  for (std::size_t j = 0; j < weights.size(); ++j) {
    meter.credit(1);
    const cplx a = v[2 * j], b = v[2 * j + 1];
    // A real pair (a, b) is hypot(a, b) (cos t/2, sin t/2) with t = 2 atan2(b, a), signs included.
    leaves.angles[j] = real ? 2.0 * std::atan2(b.real(), a.real()) : 2.0 * std::atan2(std::abs(b), std::abs(a));
    weights[j] = std::hypot(std::abs(a), std::abs(b));
    leaves.needed[j] = weights[j] > 0.0;
  }
  levels.push_back(std::move(leaves));
  while (weights.size() > 1) {
    Level level(weights.size() / 2);
    std::vector<double> upper(weights.size() / 2);
    for (std::size_t j = 0; j < upper.size(); ++j) {
      meter.credit(1);
      level.angles[j] = 2.0 * std::atan2(weights[2 * j + 1], weights[2 * j]);
      upper[j] = std::hypot(weights[2 * j], weights[2 * j + 1]);
      level.needed[j] = upper[j] > 0.0;
    }
    levels.push_back(std::move(level));
    weights = std::move(upper);
  }
  return levels;
}

void add_magnitudes(std::vector<UniformRotation>& rotations, const std::vector<int>& qubits,
                    const std::vector<cplx>& v, bool real) {
  std::vector<Level> levels = magnitude_levels(v, real);
  for (std::size_t k = qubits.size(); k-- > 0;) {
    fill_free_angles(levels[k].angles, levels[k].needed);
    rotations.emplace_back(GateKind::RY, qubits[k], qubits_above(qubits, k), std::move(levels[k].angles));
  }
}

// The phase of every amplitude; present[i] is false for a zero amplitude, whose phase is free.
struct Phases {
  std::vector<double> phases;
  std::vector<bool> present;
};

// RZ(d) e^{i m} = diag(e^{i(m - d/2)}, e^{i(m + d/2)}): each pair of phases becomes its
// difference d, returned as the level's rotation angles, and its mean m, left in `p` for
// the level above. A pair with one free phase takes any d (chosen to save gates) and the
// mean that keeps the other phase.
std::vector<double> split_pairs(Phases& p) {
  interruption_point();
  const std::size_t half = p.phases.size() / 2;
  Level differences(half);
  for (std::size_t j = 0; j < half; ++j) {
    differences.needed[j] = p.present[2 * j] && p.present[2 * j + 1];
    if (differences.needed[j]) differences.angles[j] = p.phases[2 * j + 1] - p.phases[2 * j];
  }
  fill_free_angles(differences.angles, differences.needed);
  Phases means{std::vector<double>(half, 0.0), std::vector<bool>(half)};
  for (std::size_t j = 0; j < half; ++j) {
    const double d = differences.angles[j], p0 = p.phases[2 * j], p1 = p.phases[2 * j + 1];
    const bool has0 = p.present[2 * j], has1 = p.present[2 * j + 1];
    means.present[j] = has0 || has1;
    if (has0 && has1) means.phases[j] = 0.5 * (p0 + p1);
    else if (has0) means.phases[j] = p0 + 0.5 * d;
    else if (has1) means.phases[j] = p1 - 0.5 * d;
  }
  p = std::move(means);
  return std::move(differences.angles);
}

// The phase rotations; the gates on the top qubit that end them go to `top`.
void add_phases(std::vector<UniformRotation>& rotations, std::vector<Gate>& top, const std::vector<int>& qubits,
                const std::vector<cplx>& v) {
  Phases p{std::vector<double>(v.size(), 0.0), std::vector<bool>(v.size())};
  InterruptionMeter meter(InterruptionMeter::kAmplitudeBudget);
  for (std::size_t i = 0; i < v.size(); ++i) {
    meter.credit(1);
    p.present[i] = v[i] != 0.0;
    if (p.present[i]) p.phases[i] = std::arg(v[i]);
  }
  for (std::size_t k = 0; k + 1 < qubits.size(); ++k) {
    rotations.emplace_back(GateKind::RZ, qubits[k], qubits_above(qubits, k), split_pairs(p));
  }
  // diag(e^{i p0}, e^{i p1}) = U1(p0 + p1) RZ(-2 p0) on the top qubit, global phase included;
  // a free phase is chosen so that one of the two gates drops out.
  double p0 = p.phases[0], p1 = p.phases[1];
  if (!p.present[0]) p0 = 0.0;
  if (!p.present[1]) p1 = -p0;
  const int q = qubits.back();
  if (p0 + p1 != 0.0) top.push_back(gate(GateKind::U1, {q}, {p0 + p1}));
  if (p0 != 0.0) top.push_back(gate(GateKind::RZ, {q}, {-2.0 * p0}));
}

void check_phase_free(const cplx& only, double tolerance) {
  if (!(std::abs(only - 1.0) <= tolerance)) {
    refuse(kCall, "with no qubits the only amplitude must be 1, got (" + number_text(only.real()) + ", " +
                      number_text(only.imag()) + ")");
  }
}

}  // namespace

Circuit amplitude_encoding_circuit(const std::vector<int>& qubits, const std::vector<cplx>& v, double epsilon) {
  check_qubit_list(kCall, qubits);
  const double tolerance = unit_norm_tolerance(epsilon);
  const double norm = checked_norm(qubits.size(), v, tolerance);
  Circuit circuit;
  if (qubits.empty()) {
    check_phase_free(v[0], tolerance);
    return circuit;
  }
  const bool real = is_real(v);
  std::vector<UniformRotation> rotations;
  std::vector<Gate> top;
  add_magnitudes(rotations, qubits, v, real);
  if (!real) add_phases(rotations, top, qubits, v);
  // Sized once: the circuit of a large vector holds millions of gates.
  std::size_t count = top.size();
  for (const UniformRotation& r : rotations) count += r.gate_count();
  circuit.gates.reserve(count);
  for (const UniformRotation& r : rotations) r.append_to(circuit);
  circuit.gates.append(std::span<const Gate>(top));
  circuit.prepared.push_back({0, circuit.gates.size(), prepared_state(qubits, v, norm)});
  return circuit;
}

}  // namespace tarnix
