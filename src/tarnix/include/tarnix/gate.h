// A gate: one of the SDK's named operations on a few qubits, with any number of
// added control qubits and an inversion flag.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tarnix/relocating_vector.h"
#include "tarnix/small_list.h"

namespace tarnix {

using cplx = std::complex<double>;
// A one-qubit operator in row-major order: {m00, m01, m10, m11}.
using Matrix2 = std::array<cplx, 4>;

enum class GateKind : std::uint8_t {
  H, X, Y, Z, I, RX, RY, RZ, U1, U2, U3, CR, CNOT, CZ, SWAP, TOFFOLI, BARRIER
};

// A gate's lists, sized so that a gate takes 64 bytes: no kind has more than three qubits
// (but BARRIER), most kinds one angle or none, and few gates many controls.
using QubitList = SmallList<int, 3>;
using AngleList = SmallList<double, 1>;
using ControlList = SmallList<int, 2>;

struct Gate {
  GateKind kind;
  bool inverted = false;
  QubitList qubits;     // the gate's own qubits, in constructor order
  AngleList angles;     // radians, in constructor order
  ControlList controls; // added controls: the gate acts where all of them are 1

  // Validates the qubits (non-negative, distinct) and the numbers of qubits and angles
  // (std::invalid_argument, messages naming the gate).
  static Gate make(GateKind kind, std::vector<int> qubits, std::vector<double> angles);

  std::string_view name() const;
  // Returns this gate with more controls (duplicates of existing controls are merged).
  Gate controlled(const std::vector<int>& extra) const;
  Gate dagger() const;
  // Highest qubit the gate touches, -1 for a BARRIER over no qubits.
  int max_qubit() const;
  // True for gates that leave every state unchanged (I, BARRIER), however controlled.
  bool is_identity() const;

  // The same gate: kind, qubits, angles (bit for bit), controls and inversion.
  friend bool operator==(const Gate&, const Gate&) = default;
};

// Every gate but SWAP and the identities is "some 2x2 operator on one target qubit,
// applied where a set of control qubits are all 1". These describe that form.
int target_of(const Gate& gate);
std::vector<int> control_qubits_of(const Gate& gate);  // intrinsic controls + added ones
Matrix2 target_matrix(const Gate& gate);                // inversion applied

// A gate's lists hold their values inside the gate or a pointer to the heap, never a pointer
// into the gate: its bytes may be moved.
template <>
inline constexpr bool relocatable_by_bytes<Gate> = true;

}  // namespace tarnix
