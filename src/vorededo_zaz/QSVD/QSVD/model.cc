// The SVD model: its constructor and the ansatz `cir`.
#include "QSVD.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// int(np.ceil(np.log2(length))): the qubits that index `length` rows or columns.
nb::object register_size(nb::handle np, nb::handle length) {
  return py::int_of(np.attr("ceil")(np.attr("log2")(length)));
}

// depth in [2, 3, ..., 10], a membership test by equality as the interpreter makes it.
bool is_allowed_depth(nb::handle depth) {
  for (int allowed = 2; allowed <= 10; ++allowed) {
    if (py::eq(py::integer(allowed), depth)) return true;
  }
  return false;
}

// j + n * i, the position of a layer's angle in para, for the layer i that range() gave,
// with Python's arithmetic as the line has it: a range replaced in the module may give any
// value, and para[j + n * i] then fails as it fails in Python.
nb::object angle_position(Py_ssize_t j, Py_ssize_t n, nb::handle i) {
  return py::add(py::integer(j), py::mul(py::integer(n), i));
}

}  // namespace

// __init__(self, matrix_in=None, depth=8): the matrix, its register sizes, the zero-padded
// matrix, its Frobenius norm, the depth and a random start, in this order.
nb::object svd_init(Call& call, nb::handle self, nb::handle matrix_in, nb::handle depth) {
  nb::object np = call.global("np");
  nb::object matrix = np.attr("array")(matrix_in);
  nb::setattr(self, "matrix", matrix);
  if (py::len(matrix.attr("shape")) != 2) support::raise(PyExc_TypeError, "please input data with 2 dimension !");
  if (!is_allowed_depth(depth)) support::raise(PyExc_ValueError, "please input integer number in 2~10 !");

  auto [rows, cols] = py::unpack<2>(matrix.attr("shape"));
  nb::object q0 = register_size(np, rows), q1 = register_size(np, cols);
  nb::setattr(self, "q0", q0);
  nb::setattr(self, "q1", q1);
  nb::object two = py::integer(2), zero = py::integer(0);
  nb::object padding = nb::make_tuple(nb::make_tuple(zero, py::sub(py::pow(two, q0), rows)),
                                      nb::make_tuple(zero, py::sub(py::pow(two, q1), cols)));
  nb::setattr(self, "q_matrix", np.attr("pad")(matrix, padding));
  nb::object squares = py::pow(matrix.attr("flatten")(), two);
  nb::setattr(self, "normal_value", py::pow(np.attr("sum")(squares), py::floating(0.5)));
  nb::setattr(self, "iter_depth", depth);
  nb::object count = py::mul(py::add(q0, q1), depth);
  nb::object scale = py::mul(py::floating(0.5), np.attr("pi"));
  nb::setattr(self, "parameter", py::mul(scale, np.attr("random").attr("random")(count)));
  return nb::none();
}
extern const support::FunctionDef svd_init_def = support::def<svd_init>("__init__(self, matrix_in=None, depth=8)");

// cir(self, qlist, para): per layer i, RY(qlist[j], para[j + n*i]) on every qubit, then a
// CNOT chain down the list, each CNOT built as X(target).control(control). Ctrl-C stops it
// between layers (iter_depth may have been set to anything).
nb::object svd_cir(Call& call, nb::handle self, nb::handle qlist, nb::handle para) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(qlist));
  nb::object circuit = call.global("QCircuit")();
  for (nb::handle layer : call.global("range")(nb::getattr(self, "iter_depth"))) {
    py::check_signals();
    for (Py_ssize_t j = 0; j < n; ++j) {
      py::append(circuit, call.global("RY")(py::item(qlist, j), py::item(para, angle_position(j, n, layer))));
    }
    for (Py_ssize_t j = 0; j + 1 < n; ++j) {
      py::append(circuit, call.global("X")(py::item(qlist, j + 1)).attr("control")(py::item(qlist, j)));
    }
  }
  return circuit;
}
extern const support::FunctionDef svd_cir_def = support::def<svd_cir>("cir(self, qlist, para)");
