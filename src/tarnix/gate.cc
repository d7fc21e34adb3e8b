#include "tarnix/gate.h"

#include <algorithm>
#include <cmath>

#include "tarnix/validation.h"

namespace tarnix {
namespace {

struct KindInfo {
  std::string_view name;
  int qubits;  // -1: any number (BARRIER)
  int angles;
  int intrinsic_controls;  // leading qubits that act as controls
};

KindInfo info(GateKind kind) {
  switch (kind) {
    case GateKind::H: return {"H", 1, 0, 0};
    case GateKind::X: return {"X", 1, 0, 0};
    case GateKind::Y: return {"Y", 1, 0, 0};
    case GateKind::Z: return {"Z", 1, 0, 0};
    case GateKind::I: return {"I", 1, 0, 0};
    case GateKind::RX: return {"RX", 1, 1, 0};
    case GateKind::RY: return {"RY", 1, 1, 0};
    case GateKind::RZ: return {"RZ", 1, 1, 0};
    case GateKind::U1: return {"U1", 1, 1, 0};
    case GateKind::U2: return {"U2", 1, 2, 0};
    case GateKind::U3: return {"U3", 1, 3, 0};
    case GateKind::CR: return {"CR", 2, 1, 1};
    case GateKind::CNOT: return {"CNOT", 2, 0, 1};
    case GateKind::CZ: return {"CZ", 2, 0, 1};
    case GateKind::SWAP: return {"SWAP", 2, 0, 0};
    case GateKind::TOFFOLI: return {"TOFFOLI", 3, 0, 2};
    case GateKind::BARRIER: return {"BARRIER", -1, 0, 0};
  }
  return {"?", 0, 0, 0};
}

Matrix2 adjoint(const Matrix2& m) {
  return {std::conj(m[0]), std::conj(m[2]), std::conj(m[1]), std::conj(m[3])};
}

// exp(-i t P / 2) and the other named one-qubit operators.
Matrix2 base_matrix(const Gate& g) {
  const double s2 = 1.0 / std::sqrt(2.0);
  const cplx i(0.0, 1.0);
  auto a = [&](std::size_t k) { return g.angles[k]; };
  switch (g.kind) {
    case GateKind::H: return {s2, s2, s2, -s2};
    case GateKind::X:
    case GateKind::CNOT:
    case GateKind::TOFFOLI: return {0.0, 1.0, 1.0, 0.0};
    case GateKind::Y: return {0.0, -i, i, 0.0};
    case GateKind::Z:
    case GateKind::CZ: return {1.0, 0.0, 0.0, -1.0};
    case GateKind::RX: {
      const double c = std::cos(a(0) / 2), s = std::sin(a(0) / 2);
      return {c, -i * s, -i * s, c};
    }
    case GateKind::RY: {
      const double c = std::cos(a(0) / 2), s = std::sin(a(0) / 2);
      return {c, -s, s, c};
    }
    case GateKind::RZ: return {std::polar(1.0, -a(0) / 2), 0.0, 0.0, std::polar(1.0, a(0) / 2)};
    case GateKind::U1:
    case GateKind::CR: return {1.0, 0.0, 0.0, std::polar(1.0, a(0))};
    case GateKind::U2:
      return {s2, -s2 * std::polar(1.0, a(1)), s2 * std::polar(1.0, a(0)),
              s2 * std::polar(1.0, a(0) + a(1))};
    case GateKind::U3: {
      const double c = std::cos(a(0) / 2), s = std::sin(a(0) / 2);
      return {c, -s * std::polar(1.0, a(2)), s * std::polar(1.0, a(1)),
              c * std::polar(1.0, a(1) + a(2))};
    }
    case GateKind::I:
    case GateKind::SWAP:
    case GateKind::BARRIER: return {1.0, 0.0, 0.0, 1.0};
  }
  return {1.0, 0.0, 0.0, 1.0};
}

}  // namespace

static_assert(sizeof(Gate) <= 64, "circuits of millions of gates rely on small gates");

Gate Gate::make(GateKind kind, std::vector<int> qubits, std::vector<double> angles) {
  const KindInfo k = info(kind);
  const std::size_t wanted = k.qubits >= 0 ? static_cast<std::size_t>(k.qubits) : qubits.size();
  check_gate_arity(k.name, wanted, qubits.size(), static_cast<std::size_t>(k.angles), angles.size());
  for (int q : qubits) checked_qubit(k.name, q);
  if (kind != GateKind::BARRIER) check_gate_qubits_distinct(k.name, qubits);
  return Gate{kind, false, std::move(qubits), std::move(angles), {}};
}

std::string_view Gate::name() const { return info(kind).name; }

Gate Gate::controlled(const std::vector<int>& extra) const {
  Gate g = *this;
  for (int c : extra) {
    checked_qubit(name(), c);
    if (std::find(g.controls.begin(), g.controls.end(), c) != g.controls.end()) continue;
    if (kind != GateKind::BARRIER) check_control_not_own_qubit(name(), c, qubits);
    g.controls.push_back(c);
  }
  return g;
}

Gate Gate::dagger() const {
  Gate g = *this;
  g.inverted = !g.inverted;
  return g;
}

int Gate::max_qubit() const {
  int m = -1;
  for (int q : qubits) m = std::max(m, q);
  for (int q : controls) m = std::max(m, q);
  return m;
}

bool Gate::is_identity() const { return kind == GateKind::I || kind == GateKind::BARRIER; }

int target_of(const Gate& gate) { return gate.qubits.back(); }

std::vector<int> control_qubits_of(const Gate& gate) {
  const int intrinsic = info(gate.kind).intrinsic_controls;
  std::vector<int> controls(gate.qubits.begin(), gate.qubits.begin() + intrinsic);
  controls.insert(controls.end(), gate.controls.begin(), gate.controls.end());
  return controls;
}

Matrix2 target_matrix(const Gate& gate) {
  const Matrix2 m = base_matrix(gate);
  return gate.inverted ? adjoint(m) : m;
}

}  // namespace tarnix
