// The weight-distribution block: one inner node of the distribution tree. It moves l units
// of the weight held in padded form by the upper regime into the lower regime, for every l
// at once with amplitude sqrt(C(m, w-l) C(n-m, l) / C(n, w)), and leaves both regimes
// padded.
#include <algorithm>
#include <vector>

#include "welbrin.h"

namespace welbrin {

using namespace nb::literals;

namespace {

double as_double(nb::handle value) {
  const double result = PyFloat_AsDouble(value.ptr());
  if (result == -1.0 && PyErr_Occurred()) throw nb::python_error();
  return result;
}

// The classical form of distribution and reduction: the input weight is a known int.
// Decided by the exact type, as a bool or another integer kind is not that form.
bool is_classical(nb::handle classic) { return PyLong_CheckExact(classic.ptr()); }

}  // namespace

// Angle i is the RY angle whose cos^2(angle/2) is the probability that exactly i units go
// down given that at least i do: pw[i] / acc_w[i], with pw[i] = C(m, nl-i) C(n-m, i) the
// ways to split and acc_w[i] = C(n, nl) - pw[0] - ... - pw[i-1] those still open.
nb::object generate_ry_angles(support::Call& call) {
  nb::handle n = call[0], m = call[1], nl = call[2];
  const Py_ssize_t ctrl_size = std::min(as_size(nl), as_size(n) - as_size(m));
  nb::object comb = call.global("comb");
  const double total = as_double(comb(n, nl));
  std::vector<double> partial;
  for (Py_ssize_t i = 0; i < ctrl_size; ++i) {
    const nb::int_ down(i);
    partial.push_back(as_double(comb(m, nl - down)) * as_double(comb(n - m, down)));
  }
  nb::object acos = call.global("acos");
  nb::list angles;
  double taken = 0.0;
  for (double ways : partial) {
    angles.append(acos(2 * ways / (total - taken) - 1));
    taken += ways;
  }
  return angles;
}

// Writes the lower regime's share, padded, with binomial amplitudes. Classical form: one
// RY chain for the known weight. General form: for each upper weight j+1, seen as its
// one-hot qubit qb1[j], a chain of rotations controlled by that qubit.
nb::object distribute_weight(support::Call& call) {
  nb::handle qb1 = call[0], qb2 = call[1], n = call[2], m = call[3], k = call[4], classic = call[5],
             compress = call[6];
  nb::object circuit = call.global("QCircuit")();
  auto lower_size = [&] { return as_size(n) - as_size(m); };
  if (is_classical(classic)) {
    if (classic > k) support::raise(PyExc_ValueError, "The given classic assumption should less than k.");
    nb::object ang = call.global("_generate_ry_angles")(n, m, classic);
    const Py_ssize_t ctrl_size = std::min(as_size(classic), lower_size());
    for (Py_ssize_t i = 0; i < ctrl_size; ++i) {
      if (i == 0) {
        circuit << call.global("RY")(item(qb2, 0), item(ang, 0));
      } else {
        circuit << call.global("_control_ry")(item(qb2, i - 1), item(qb2, i), item(ang, i),
                                              "compress"_a = compress);
      }
    }
    return circuit;
  }
  for (Py_ssize_t j = as_size(k) - 1; j >= 0; --j) {
    nb::object qc_u = item(qb1, j);
    nb::object ang = call.global("_generate_ry_angles")(n, m, j + 1);
    const Py_ssize_t ctrl_size = std::min(j + 1, lower_size());
    for (Py_ssize_t i = 0; i < ctrl_size; ++i) {
      if (i == 0) {
        circuit << call.global("_control_ry")(qc_u, item(qb2, 0), item(ang, 0), "compress"_a = compress);
      } else {
        circuit << call.global("_control_ry")(qc_u, item(qb2, i), item(ang, i), "ctrl_q"_a = item(qb2, i - 1),
                                              "compress"_a = compress);
      }
    }
  }
  return circuit;
}

// Removes from the upper regime the units the lower regime received, keeping it padded.
// Classical form: each set lower qubit clears one upper qubit from qb1[k-1] down. General
// form: from the highest lower position down, a controlled ladder carries upper position i
// to the end, where a CNOT clears it.
nb::object weight_reduction(support::Call& call) {
  nb::handle qb1 = call[0], qb2 = call[1], k = call[2], classic = call[3];
  nb::object circuit = call.global("QCircuit")();
  const Py_ssize_t size2 = static_cast<Py_ssize_t>(nb::len(qb2));
  if (is_classical(classic)) {
    const nb::int_ ctrl_size(std::min(as_size(classic), size2));
    nb::object upper = slice(qb1, k - ctrl_size, k);
    nb::object lower = slice(qb2, nb::none(), ctrl_size);
    const Py_ssize_t upper_size = static_cast<Py_ssize_t>(nb::len(upper));
    const Py_ssize_t pairs = std::min(upper_size, static_cast<Py_ssize_t>(nb::len(lower)));
    for (Py_ssize_t p = 0; p < pairs; ++p) {
      circuit << call.global("CNOT")(item(lower, p), item(upper, upper_size - 1 - p));
    }
    return circuit;
  }
  for (Py_ssize_t i = as_size(k) - 1; i >= 0; --i) {
    if (i >= size2) continue;
    nb::object qc = item(qb2, i);
    nb::object ql = slice(qb1, nb::int_(i), k);
    if (nb::len(ql) > 1) circuit << call.global("_ladder_plus")(ql, qc);
    circuit << call.global("CNOT")(qc, item(qb1, -1));
  }
  return circuit;
}

// One tree node on q_list: upper regime q_list[:m], lower regime q_list[m:]. Only the
// first k qubits of each take part. The general form works on the one-hot encoding of the
// upper weight, so it is converted there and back around the distribution.
nb::object weight_distribution_block(support::Call& call) {
  nb::handle q_list = call[0], n = call[1], m = call[2], k = call[3], classic = call[4], compress = call[5];
  if (m < n - m) support::raise(PyExc_ValueError, "Expect the upper regime is bigger.");
  nb::object qb_upper = slice(q_list, nb::none(), k);
  nb::object qb_lower = slice(q_list, m, m + k);
  nb::object block = call.global("QCircuit")();
  if (classic.is_none()) block << call.global("_padded_to_one_hot")(qb_upper, "reverse"_a = false);
  block << call.global("_distribute_weight")(qb_upper, qb_lower, n, m, k, "classic"_a = classic,
                                              "compress"_a = compress);
  if (classic.is_none()) block << call.global("_padded_to_one_hot")(qb_upper, "reverse"_a = true);
  block << call.global("_weight_reduction")(qb_upper, qb_lower, k, "classic"_a = classic);
  return block;
}

}  // namespace welbrin
