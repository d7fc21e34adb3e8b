// The weight-distribution block: one inner node of the distribution tree. It moves l units
// of the weight held in padded form by the upper regime into the lower regime, for every l
// at once with amplitude sqrt(C(m, w-l) C(n-m, l) / C(n, w)), and leaves both regimes
// padded.
#include <algorithm>
#include <vector>

#include "welbrin.h"

namespace nb = nanobind;
namespace py = support::py;
using namespace nb::literals;
using support::Call;

namespace {

// The classical form of distribution and reduction: the input weight is a known int.
// Decided by the exact type, as a bool or another integer kind is not that form.
bool is_classical(nb::handle classic) { return PyLong_CheckExact(classic.ptr()); }

// The counts and positions below come from the caller as Python ints of any size, so they
// are computed as Python computes them, never in C++ integers that could overflow.

// min(a, b) as the builtin decides it: b only when b < a.
nb::object python_min(nb::handle a, nb::handle b) { return py::lt(b, a) ? nb::borrow(b) : nb::borrow(a); }

// range(...) itself (range's own TypeError for a value without __index__); iterating it
// yields Python ints.
template <class... Bounds>
nb::object python_range(const Bounds&... bounds) {
  return nb::handle(reinterpret_cast<PyObject*>(&PyRange_Type))(bounds...);
}

}  // namespace

// _generate_ry_angles: angle i is the RY angle whose cos^2(angle/2) is the probability that
// exactly i units go down given that at least i do, pw[i] / acc_w[i], with pw[i] =
// C(m, nl-i) C(n-m, i) the ways to split and acc_w[i] = C(n, nl) - pw[0] - ... - pw[i-1]
// those still open. The counts are exact integers (binomials of 70 qubits exceed what a
// double holds exactly, and the differences would lose every digit): only the quotient
// 2 pw[i] / acc_w[i] is rounded, once.
nb::object generate_ry_angles(Call& call, nb::handle n, nb::handle m, nb::handle nl) {
  const nb::object ctrl_size = python_min(nl, py::sub(n, m));
  nb::object comb = call.global("comb");
  nb::object ttw = comb(n, nl, "exact"_a = true);
  std::vector<nb::object> pw;
  for (nb::handle down : python_range(ctrl_size)) {
    py::check_signals();
    pw.push_back(py::mul(comb(m, py::sub(nl, down), "exact"_a = true), comb(py::sub(n, m), down, "exact"_a = true)));
  }
  nb::object acos = call.global("acos");
  const nb::object one = py::integer(1), two = py::integer(2);
  nb::list angles;
  nb::object acc_w = ttw;
  for (const nb::object& ways : pw) {
    py::check_signals();
    angles.append(acos(py::sub(py::truediv(py::mul(two, ways), acc_w), one)));
    acc_w = py::sub(acc_w, ways);
  }
  return angles;
}

const support::FunctionDef generate_ry_angles_def = support::def<generate_ry_angles>("_generate_ry_angles(n, m, nl)");

// _distribute_weight: writes the lower regime's share, padded, with binomial amplitudes.
// Classical form: one RY chain for the known weight. General form: for each upper weight
// j+1, seen as its one-hot qubit qb1[j], a chain of rotations controlled by that qubit.
nb::object distribute_weight(Call& call, nb::handle qb1, nb::handle qb2, nb::handle n, nb::handle m, nb::handle k,
                             nb::handle classic, nb::handle compress) {
  nb::object circuit = call.global("QCircuit")();
  const nb::object zero = py::integer(0), one = py::integer(1);
  if (is_classical(classic)) {
    if (py::gt(classic, k)) support::raise(PyExc_ValueError, "The given classic assumption should less than k.");
    nb::object ang = call.global("_generate_ry_angles")(n, m, classic);
    for (nb::handle i : python_range(python_min(classic, py::sub(n, m)))) {
      py::check_signals();
      if (py::eq(i, zero)) {
        circuit << call.global("RY")(py::item(qb2, 0), py::item(ang, 0));
      } else {
        circuit << call.global("_control_ry")(py::item(qb2, py::sub(i, one)), py::item(qb2, i), py::item(ang, i),
                                              "compress"_a = compress);
      }
    }
    return circuit;
  }
  for (nb::handle j : python_range(py::sub(k, one), -1, -1)) {
    py::check_signals();
    nb::object qc_u = py::item(qb1, j);
    const nb::object weight = py::add(j, one);
    nb::object ang = call.global("_generate_ry_angles")(n, m, weight);
    for (nb::handle i : python_range(python_min(weight, py::sub(n, m)))) {
      py::check_signals();
      if (py::eq(i, zero)) {
        circuit << call.global("_control_ry")(qc_u, py::item(qb2, 0), py::item(ang, 0), "compress"_a = compress);
      } else {
        circuit << call.global("_control_ry")(qc_u, py::item(qb2, i), py::item(ang, i),
                                              "ctrl_q"_a = py::item(qb2, py::sub(i, one)), "compress"_a = compress);
      }
    }
  }
  return circuit;
}

const support::FunctionDef distribute_weight_def =
    support::def<distribute_weight>("_distribute_weight(qb1, qb2, n, m, k, classic=None, compress=True)");

// _weight_reduction: removes from the upper regime the units the lower regime received,
// keeping it padded. Classical form: each set lower qubit clears one upper qubit from
// qb1[k-1] down. General form: from the highest lower position down, a controlled ladder
// carries upper position i to the end, where a CNOT clears it.
nb::object weight_reduction(Call& call, nb::handle qb1, nb::handle qb2, nb::handle k, nb::handle classic) {
  nb::object circuit = call.global("QCircuit")();
  if (is_classical(classic)) {
    const nb::object ctrl_size = python_min(classic, py::integer(static_cast<long long>(py::len(qb2))));
    nb::object upper = py::slice(qb1, py::sub(k, ctrl_size), k);
    nb::object lower = py::slice(qb2, nb::none(), ctrl_size);
    const Py_ssize_t upper_size = static_cast<Py_ssize_t>(py::len(upper));
    const Py_ssize_t pairs = std::min(upper_size, static_cast<Py_ssize_t>(py::len(lower)));
    for (Py_ssize_t p = 0; p < pairs; ++p) {
      py::check_signals();
      circuit << call.global("CNOT")(py::item(lower, p), py::item(upper, upper_size - 1 - p));
    }
    return circuit;
  }
  for (nb::handle i : python_range(py::sub(k, py::integer(1)), -1, -1)) {
    py::check_signals();
    // The length as it is now: the builders called below may change the list.
    if (py::ge(i, py::integer(static_cast<long long>(py::len(qb2))))) continue;
    nb::object qc = py::item(qb2, i);
    nb::object ql = py::slice(qb1, i, k);
    if (py::len(ql) > 1) circuit << call.global("_ladder_plus")(ql, qc);
    circuit << call.global("CNOT")(qc, py::item(qb1, -1));
  }
  return circuit;
}

const support::FunctionDef weight_reduction_def =
    support::def<weight_reduction>("_weight_reduction(qb1, qb2, k, classic=None)");

// _weight_distribution_block: one tree node on q_list, upper regime q_list[:m], lower
// regime q_list[m:]. Only the first k qubits of each take part. The general form works on
// the one-hot encoding of the upper weight, so it is converted there and back around the
// distribution.
nb::object weight_distribution_block(Call& call, nb::handle q_list, nb::handle n, nb::handle m, nb::handle k,
                                     nb::handle classic, nb::handle compress) {
  if (py::lt(m, py::sub(n, m))) support::raise(PyExc_ValueError, "Expect the upper regime is bigger.");
  nb::object qb_upper = py::slice(q_list, nb::none(), k);
  nb::object qb_lower = py::slice(q_list, m, py::add(m, k));
  nb::object block = call.global("QCircuit")();
  if (classic.is_none()) block << call.global("_padded_to_one_hot")(qb_upper, "reverse"_a = false);
  block << call.global("_distribute_weight")(qb_upper, qb_lower, n, m, k, "classic"_a = classic,
                                              "compress"_a = compress);
  if (classic.is_none()) block << call.global("_padded_to_one_hot")(qb_upper, "reverse"_a = true);
  block << call.global("_weight_reduction")(qb_upper, qb_lower, k, "classic"_a = classic);
  return block;
}

const support::FunctionDef weight_distribution_block_def = support::def<weight_distribution_block>(
    "_weight_distribution_block(q_list, n, m, k, classic=None, compress=True)");
