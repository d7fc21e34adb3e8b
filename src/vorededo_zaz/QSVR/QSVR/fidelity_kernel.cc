// The fidelity kernel of Quantum_SVR: the encoding circuit cir_real, the fidelity dist of
// two feature vectors, and the kernel matrix k_kernel that SVR calls.
#include <span>

#include "QSVR.h"
#include "encoded_states.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

constexpr long long kShots = 1000;

// The rows of a data set as the encoding reads them, when the direct road may: at least
// two features, the two read all finite (the shortcut's guard: else the simulator's
// probabilities are not, and the parser's error must come as the entry-by-entry road
// raises it).
std::optional<py::FloatRows> encodable_rows(nb::handle data) {
  std::optional<py::FloatRows> rows = py::exact_float_rows(data);
  if (!rows || rows->width < 2) return std::nullopt;
  for (std::size_t i = 0; i < rows->count; ++i) {
    if (!support::all_finite(std::span<const double>(rows->row(i), 2))) return std::nullopt;
  }
  return rows;
}

// The whole matrix in one product of encoded states, written into `kernel`, while nothing
// observable tells it from calling self.dist for every entry: dist and cir_real are the
// class's own, the module globals they reach are the module's (the parser's `sum` too), the
// data are plain numpy arrays of two or more finite features, and the matrix np.zeros made
// (numpy's functions are looked up at call time) can be written in place: of the rows'
// shape, in C order. False when the entries must be run.
bool fill_by_states(Call& call, nb::handle self, nb::handle X, nb::handle Y, nb::handle kernel) {
  const bool originals = call.is_own_method(self, "dist") && call.is_own_method(self, "cir_real") &&
                         support::all_original(call, {"np", "CPUQVM", "QProg", "QCircuit", "H", "RY", "RX", "CZ",
                                                      "parse_quantum_result_dict"}) &&
                         support::is_original_in(call.global("parse_quantum_result_dict"), "sum");
  if (!originals) return false;
  const std::optional<py::FloatRows> xs = encodable_rows(X), ys = encodable_rows(Y);
  if (!xs || !ys) return false;
  const py::MatrixView out(kernel, xs->count, ys->count);
  if (!out.valid()) return false;
  qsvr::fidelity_matrix(*xs, *ys, out.data());
  return true;
}

}  // namespace

// cir_real(qb, cs): H on every qubit, RY(qb[i], cs[i]), one CZ on the first two qubits,
// then RX(qb[i], cs[n-1-i]) with the features in reverse order.
nb::object cir_real(Call& call, nb::handle qb, nb::handle cs) {
  nb::object circuit = call.global("QCircuit")();
  for (nb::handle q : qb) py::append(circuit, call.global("H")(q));
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(qb));
  for (Py_ssize_t i = 0; i < n; ++i) py::append(circuit, call.global("RY")(py::item(qb, i), py::item(cs, i)));
  py::append(circuit, call.global("CZ")(py::item(qb, 0), py::item(qb, 1)));
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::append(circuit, call.global("RX")(py::item(qb, i), py::item(cs, n - 1 - i)));
  }
  return circuit;
}

extern const support::FunctionDef cir_real_def = support::static_method<cir_real>("cir_real(qb, cs)");

// dist(self, x, y): the probability that both qubits read 0 after the encoding of x and
// the inverse encoding of y, read exactly from a run without measurement.
nb::object dist(Call& call, nb::handle self, nb::handle x, nb::handle y) {
  nb::object qvm = call.global("CPUQVM")();
  nb::object prog = call.global("QProg")(2);
  nb::object qv = prog.attr("qubits")();
  py::append(prog, self.attr("cir_real")(qv, x));
  py::append(prog, self.attr("cir_real")(qv, y).attr("dagger")());
  qvm.attr("run")(prog, py::integer(kShots));
  nb::object probabilities = qvm.attr("result")().attr("get_prob_dict")(qv);
  nb::object result = call.global("parse_quantum_result_dict")(probabilities, qv, nb::arg("select_max") = -1);
  return py::item(result, nb::str("00"));
}

extern const support::FunctionDef dist_def = support::def<dist>("dist(self, x, y)");

// k_kernel(self, X, Y): dist of every row of X with every row of Y, row by row; both roads
// stop on Ctrl-C.
nb::object k_kernel(Call& call, nb::handle self, nb::handle X, nb::handle Y) {
  nb::object kernel = call.global("np").attr("zeros")(nb::make_tuple(py::len(X), py::len(Y)));
  if (fill_by_states(call, self, X, Y, kernel)) return kernel;
  const std::size_t rows = py::len(X);
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t columns = py::len(Y);
    for (std::size_t j = 0; j < columns; ++j) {
      py::check_signals();
      nb::object value = self.attr("dist")(py::item(X, static_cast<Py_ssize_t>(i)), py::item(Y, static_cast<Py_ssize_t>(j)));
      py::set_item(py::item(kernel, static_cast<Py_ssize_t>(i)), py::integer(static_cast<long long>(j)), value);
    }
  }
  return kernel;
}

extern const support::FunctionDef k_kernel_def = support::def<k_kernel>("k_kernel(self, X, Y)");
