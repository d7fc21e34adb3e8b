// The value register of a model: its size (query_qnumber) and the phase-encoding circuit
// that writes Q(x) into it (cir).
#include <cmath>

#include "QUBO.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// sum(x for x in values if x OP 0) with the interpreter's sum.
nb::object sum_of_signed(Call& call, nb::handle values, int op) {
  nb::list kept;
  const nb::object zero = py::integer(0);
  for (nb::handle x : values) {
    if (py::compare_bool(x, zero, op)) kept.append(x);
  }
  return call.global("sum")(kept);
}

// A bound of Q over all assignments: 0, plus the sum per row of the matrix entries of the
// sign OP, plus the linear coefficients of that sign, plus the constant if it has it.
nb::object value_bound(Call& call, nb::handle self, int op) {
  nb::list row_sums;
  for (nb::handle row : nb::getattr(self, "quadratic")) {
    py::check_signals();
    row_sums.append(sum_of_signed(call, row, op));
  }
  nb::object bound = py::add(py::integer(0), call.global("sum")(row_sums));
  bound = py::add(bound, sum_of_signed(call, nb::getattr(self, "linear"), op));
  nb::object constant = nb::getattr(self, "constant");
  return py::add(bound, py::compare_bool(constant, py::integer(0), op) ? constant : py::integer(0));
}

// int(np.ceil(np.log2(value))), a Python int: np.log2 calls a user type's own log2, whose
// result may be any int, so the bit counts are Python ints, added and compared as Python's.
nb::object ceil_log2(nb::handle np, nb::handle value) {
  return py::int_of(np.attr("ceil")(np.attr("log2")(value)));
}

// The rotation angle of value qubit k for the weight w: (factor * 2^k) * w, in double
// arithmetic when w is a float or an int, else with w's own arithmetic.
nb::object angle(double factor, std::size_t k, nb::handle w) {
  const double scaled = std::ldexp(factor, static_cast<int>(k));
  if (const auto weight = py::float_operand(w)) return py::floating(scaled * *weight);
  return py::mul(py::floating(scaled), w);
}

// For every value qubit k, U1(q_res[k], angle of k for w), controlled by `controls` unless
// it is None.
void append_rotations(Call& call, nb::handle circuit, nb::handle q_res, double factor, nb::handle w,
                      nb::handle controls) {
  const nb::object U1 = call.global("U1");
  const std::size_t m = py::len(q_res);
  for (std::size_t k = 0; k < m; ++k) {
    nb::object gate = U1(py::item(q_res, static_cast<Py_ssize_t>(k)), angle(factor, k, w));
    py::append(circuit, controls.is_none() ? gate : gate.attr("control")(controls));
  }
}

bool is_nonzero(nb::handle w) { return py::ne(w, py::integer(0)); }

}  // namespace

namespace qubo {

nb::object diagonal_weight(nb::handle linear, nb::handle quadratic, Py_ssize_t i) {
  nb::object w = linear.is_none() ? py::integer(0) : py::item(linear, i);
  if (!quadratic.is_none()) w = py::add(w, py::item(py::item(quadratic, i), i));
  return w;
}

// query_qnumber(self) -> List[int]: [n_key, n_res].
nb::object query_qnumber(Call& call, nb::handle self) {
  nb::object np = call.global("np");
  nb::list sizes;
  sizes.append(py::integer(1));
  sizes.append(py::integer(static_cast<long long>(py::len(nb::getattr(self, "linear")))));
  sizes.append(py::integer(static_cast<long long>(py::len(nb::getattr(self, "quadratic")))));
  nb::object n_key = np.attr("max")(sizes);

  nb::object max_val = value_bound(call, self, Py_GT);
  nb::object min_val = value_bound(call, self, Py_LT);
  const nb::object zero = py::integer(0);
  // No sign bit on the positive side: the search's classical check keeps results right.
  const nb::object pos_bits = py::gt(max_val, zero) ? ceil_log2(np, py::add(max_val, py::integer(1))) : zero;
  const nb::object neg_bits = py::lt(min_val, zero) ? py::add(ceil_log2(np, py::abs(min_val)), py::integer(1)) : zero;
  nb::list result;
  result.append(n_key);
  result.append(py::gt(neg_bits, pos_bits) ? neg_bits : pos_bits);
  return result;
}

// cir(self, q_key, q_res): H on the value qubits, the phase rotations of the constant, of
// every variable and of every pair (both triangles together), then the inverse QFT.
nb::object cir(Call& call, nb::handle self, nb::handle q_key, nb::handle q_res) {
  const std::size_t n_key = py::len(q_key);
  const std::size_t n_res = py::len(q_res);
  const double pi = nb::cast<double>(call.global("np").attr("pi"));
  const double factor = pi * std::pow(2.0, 1.0 - static_cast<double>(n_res));

  nb::object main_cir = call.global("QCircuit")();
  py::append(main_cir, call.global("hadamard_circuit")(q_res));

  nb::object constant = nb::getattr(self, "constant");
  if (is_nonzero(constant)) append_rotations(call, main_cir, q_res, factor, constant, nb::none());

  nb::object linear = nb::getattr(self, "linear");
  nb::object quadratic = nb::getattr(self, "quadratic");
  for (std::size_t i = 0; i < n_key; ++i) {
    py::check_signals();
    nb::object w = diagonal_weight(linear, quadratic, static_cast<Py_ssize_t>(i));
    if (is_nonzero(w)) append_rotations(call, main_cir, q_res, factor, w, py::item(q_key, i));
  }
  if (!quadratic.is_none()) {
    for (std::size_t i = 0; i < n_key; ++i) {
      for (std::size_t j = i + 1; j < n_key; ++j) {
        py::check_signals();
        nb::object w = py::add(py::item(py::item(quadratic, i), j), py::item(py::item(quadratic, j), i));
        if (!is_nonzero(w)) continue;
        nb::list controls;
        controls.append(py::item(q_key, i));
        controls.append(py::item(q_key, j));
        append_rotations(call, main_cir, q_res, factor, w, controls);
      }
    }
  }

  py::append(main_cir, call.global("QFT")(q_res).attr("dagger")());
  return main_cir;
}

}  // namespace qubo
