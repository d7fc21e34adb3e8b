// The XY mixers: the two-qubit XY rotation block and its two schedules over a qubit list,
// neighbouring pairs of a ring (parity partition) or every pair (complete).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "ostrapel.h"
#include "tarnix/interruption.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

// iswap: RX(q1, pi/2), RX(q2, pi/2), then the XX + YY rotation written as RX and RZ between
// two CNOTs, then both RX undone.
nb::object iswap(Call& call, nb::handle q1, nb::handle q2, nb::handle angle) {
  nb::object rx = call.global("RX"), cnot = call.global("CNOT"), rz = call.global("RZ");
  nb::object pi = call.global("np").attr("pi");
  const nb::object two = py::integer(2);
  nb::object circuit = call.global("QCircuit")();
  circuit << rx(q1, py::truediv(pi, two)) << rx(q2, py::truediv(pi, two)) << cnot(q1, q2) << rx(q1, angle)
          << rz(q2, angle) << cnot(q1, q2) << rx(q1, py::truediv(py::neg(pi), two))
          << rx(q2, py::truediv(py::neg(pi), two));
  return circuit;
}

const support::FunctionDef iswap_def = support::def<iswap>("iswap(q1, q2, angle)", R"(XY rotation block on two qubits.

Eight gates equal to exp(-i (angle/2) (XX + YY)), without a global phase: |00> and |11>
are unchanged, |01> becomes cos(angle)|01> - i sin(angle)|10> and |10> becomes
-i sin(angle)|01> + cos(angle)|10>, so the number of ones is kept. At angle pi/2 it
exchanges |01> and |10> (with a factor -i).

Parameters
----------
q1 : int
    First qubit: CNOT control, receives RX(angle).
q2 : int
    Second qubit: CNOT target, receives RZ(angle).
angle : float
    The rotation angle, used unchanged.

Returns
-------
QCircuit
    RX(q1, pi/2), RX(q2, pi/2), CNOT(q1, q2), RX(q1, angle), RZ(q2, angle), CNOT(q1, q2),
    RX(q1, -pi/2), RX(q2, -pi/2).

Examples
--------
>>> from vorededo_zaz.QAOA.ostrapel import iswap
>>> len(iswap(0, 1, 0.3))
8
)");

// parity_partition_xy_mixer: the even pairs, then the odd pairs, of the ring.
nb::object parity_partition_xy_mixer(Call& call, nb::handle qlist, nb::handle beta) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(qlist));
  nb::object circuit = call.global("QCircuit")();
  nb::object theta = py::mul(py::integer(-2), beta);
  auto block = [&](Py_ssize_t first, Py_ssize_t second) {
    py::check_signals();
    circuit << call.global("iswap")(py::item(qlist, first), py::item(qlist, second), theta);
  };
  if (n == 1) {
    circuit << call.global("RX")(py::item(qlist, 0), theta);
  } else if (n == 2) {
    block(0, 1);
  } else {
    for (Py_ssize_t i = 0; i + 1 < n; i += 2) block(i, i + 1);
    for (Py_ssize_t i = 1; i < n; i += 2) {
      if (i + 1 < n) {
        block(i, i + 1);
      } else {
        block(-1, 0);  // an even ring closes with (last, first)
      }
    }
  }
  return circuit;
}

const support::FunctionDef parity_partition_xy_mixer_def = support::def<parity_partition_xy_mixer>(
    "parity_partition_xy_mixer(qlist, beta)", R"(Parity-partition XY mixer on a ring of qubits.

Applies the XY block ``iswap`` with angle -2*beta to neighbouring pairs: first the even
pairs (0, 1), (2, 3), ..., then the odd pairs (1, 2), (3, 4), ...; for an even count of four
or more the ring is closed by the pair (last, first). Two qubits get a single block, one
qubit the rotation RX(q, -2*beta).

Parameters
----------
qlist : QVec
    The qubits of the ring, in order.
beta : float
    The mixer angle; the QAOA solver passes -2*beta of its layer, so each block rotates
    by 4*beta.

Returns
-------
QCircuit
    The mixer circuit; it keeps the number of ones (except on a single qubit).

References
----------
Z. Wang, N. C. Rubin, J. M. Dominy and E. G. Rieffel, "XY mixers: analytical and numerical
results for the quantum alternating operator ansatz", Physical Review A 101, 012320 (2020).

Examples
--------
>>> from vorededo_zaz.QAOA.ostrapel import parity_partition_xy_mixer
>>> len(parity_partition_xy_mixer([0, 1, 2, 3], 0.1)) // 8
4
)");

namespace {

// The XOR of 1 << j over the positions j of one combination, as Python's ints compute it,
// when it is below 2^63; nullopt when it is not (no position a of a list, a ^ mask, is then
// inside the list: the mask makes no pair). The positions come from the module global
// `combinations`, which a caller may replace: a position is shifted in C++ only from 0 to 62.
std::optional<Py_ssize_t> combination_mask(nb::handle combination) {
  std::uint64_t mask = 0;
  nb::object wide;  // the mask as a Python int, from the first position beyond 62 on
  const nb::object one = py::integer(1);
  for (nb::handle j : combination) {
    nb::object position = py::checked(PyNumber_Index(j.ptr()));
    const std::optional<long long> bit = support::py::exact_int_in(position, 0, 62);
    if (bit && !wide.is_valid()) {
      mask ^= std::uint64_t{1} << *bit;
      continue;
    }
    if (!wide.is_valid()) wide = py::checked(PyLong_FromUnsignedLongLong(mask));
    wide = py::checked(PyNumber_Xor(wide.ptr(), py::lshift(one, position).ptr()));  // ValueError below 0
  }
  if (!wide.is_valid()) return static_cast<Py_ssize_t>(mask);
  const std::optional<long long> narrow = support::py::exact_int_in(wide, 0, PY_SSIZE_T_MAX);
  if (!narrow) return std::nullopt;
  return static_cast<Py_ssize_t>(*narrow);
}

// XOR masks of the complete mixer: for every size r from 1 to `bits`, the r-element
// combinations of the bit positions, in the order itertools.combinations gives them.
std::vector<Py_ssize_t> pair_masks(Call& call, Py_ssize_t bits) {
  nb::object combinations = call.global("combinations");
  nb::object positions = support::builtin("range")(bits);
  std::vector<Py_ssize_t> masks;
  for (Py_ssize_t r = 1; r <= bits; ++r) {
    for (nb::handle combination : combinations(positions, r)) {
      py::check_signals();
      if (const std::optional<Py_ssize_t> mask = combination_mask(combination)) masks.push_back(*mask);
    }
  }
  return masks;
}

// The doublings of 1 that reach n: 0 for n <= 1, else ceil(log2 n), the bit width of n - 1
// (counted without doubling, which could overflow for a sequence whose len is near 2^63).
Py_ssize_t mask_bits(Py_ssize_t n) {
  return n <= 1 ? 0 : static_cast<Py_ssize_t>(std::bit_width(static_cast<std::size_t>(n - 1)));
}

}  // namespace

// complete_xy_mixer: every pair of the list once, scheduled by XOR masks.
nb::object complete_xy_mixer(Call& call, nb::handle qlist, nb::handle angle) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(qlist));
  nb::object theta = py::mul(py::integer(-2), angle);
  const std::vector<Py_ssize_t> masks = pair_masks(call, mask_bits(n));
  nb::object circuit = call.global("QCircuit")();
  // A pair is kept the first time either of its orders appears, and only inside the list:
  // so every unordered pair once, as (smaller, larger), ordered by mask.
  std::vector<std::pair<Py_ssize_t, Py_ssize_t>> pair_list;
  std::set<std::pair<Py_ssize_t, Py_ssize_t>> seen;
  for (Py_ssize_t mask : masks) {
    for (Py_ssize_t first = 0; first < n; ++first) {
      tarnix::interruption_point();
      const Py_ssize_t second = first ^ mask;
      if (std::max(first, second) >= n || seen.contains({second, first}) || !seen.insert({first, second}).second) {
        continue;
      }
      pair_list.emplace_back(first, second);
    }
  }
  for (const auto& [a, b] : pair_list) {
    py::check_signals();
    circuit << call.global("iswap")(py::item(qlist, a), py::item(qlist, b), theta);
  }
  return circuit;
}

const support::FunctionDef complete_xy_mixer_def = support::def<complete_xy_mixer>(
    "complete_xy_mixer(qlist, angle)", R"(Complete XY mixer: the XY block on every pair of qubits.

Applies the XY block ``iswap`` with angle -2*angle to each of the n(n-1)/2 pairs once,
scheduled by XOR masks: for each non-empty set of bit positions, in the order of
``itertools.combinations`` by size, the pairs (a, a XOR mask) with a < a XOR mask < n, by
ascending a.

Parameters
----------
qlist : QVec
    The qubits.
angle : float
    The mixer angle; each block rotates by -2*angle.

Returns
-------
QCircuit
    The mixer circuit; it keeps the number of ones. Empty for fewer than two qubits.

References
----------
Z. Wang, N. C. Rubin, J. M. Dominy and E. G. Rieffel, "XY mixers: analytical and numerical
results for the quantum alternating operator ansatz", Physical Review A 101, 012320 (2020).

Examples
--------
>>> from vorededo_zaz.QAOA.ostrapel import complete_xy_mixer
>>> len(complete_xy_mixer([0, 1, 2, 3], 0.1)) // 8
6
)");
