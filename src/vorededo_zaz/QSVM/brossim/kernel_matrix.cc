// QuantumKernel_drevik: the kernel matrix of one or two sets of samples.
#include "brossim.h"
#include "kernel_matrix.h"

namespace nb = nanobind;
namespace py = support::py;
using brossim::KernelFill;
using support::Call;
using support::raise;

namespace {

nb::object np(Call& call) { return call.global("np"); }

nb::object shape(nb::handle array, Py_ssize_t axis) { return py::item(array.attr("shape"), axis); }

// if not isinstance(v, np.ndarray): v = np.asarray(v)
nb::object as_array(Call& call, nb::handle v) {
  if (py::isinstance(v, np(call).attr("ndarray"))) return nb::borrow(v);
  return np(call).attr("asarray")(v);
}

// if v.ndim > 2: raise ValueError(...)
// elif v.ndim == 1: v = np.reshape(v, (-1, len(v)))
nb::object as_rows(Call& call, nb::handle v, const char* which) {
  nb::object ndim = v.attr("ndim");
  if (py::gt(ndim, py::integer(2))) raise(PyExc_ValueError, which, " must be a 1D or 2D array");
  if (py::eq(ndim, py::integer(1))) {
    return np(call).attr("reshape")(v, nb::make_tuple(-1, py::len(v)));
  }
  return nb::borrow(v);
}

void require_same_width(nb::handle x_vec, nb::handle y_vec) {
  nb::object x_width = shape(x_vec, 1), y_width = shape(y_vec, 1);
  if (py::ne(y_width, x_width)) {
    raise(PyExc_ValueError, "x_vec and y_vec have incompatible dimensions.\nx_vec has ", x_width,
          " dimensions, but y_vec has ", y_width, ".");
  }
}

// The pair list: the strict upper triangle row by row for one set (after 1 is put on the
// diagonal), every pair in row-major order for two.
std::array<nb::object, 2> pair_list(Call& call, nb::handle kernel, nb::handle x_vec, nb::handle y_vec,
                                    bool is_symmetric) {
  if (is_symmetric) {
    np(call).attr("fill_diagonal")(kernel, 1);
    return py::unpack<2>(np(call).attr("triu_indices")(shape(x_vec, 0), nb::arg("k") = 1));
  }
  auto [mus, nus] = py::unpack<2>(np(call).attr("indices")(nb::make_tuple(shape(x_vec, 0), shape(y_vec, 0))));
  return {np(call).attr("asarray")(mus.attr("flat")), np(call).attr("asarray")(nus.attr("flat"))};
}

// range(0, len(mus), self._batch_size), refusing a negative batch size: its range would be
// empty, and the matrix would come back unfilled as if it had been computed.
nb::object batch_starts(nb::handle self, nb::handle pair_count) {
  nb::object starts = support::builtin("range")(0, pair_count, nb::getattr(self, "_batch_size"));
  nb::object step = starts.attr("step");
  if (py::lt(step, py::integer(0))) raise(PyExc_ValueError, "batch_size must not be negative, got ", step);
  return starts;
}

// One batch on the circuit road, in three passes over its pairs: collect the pairs to run
// (equal rows get 1 at once), run them, store their entries. The lists are this call's own,
// but Python code runs between their reads (the runs, numpy, the stores into the matrix) and
// may reach them (gc.get_referrers): their items are held while in use and read against the
// lists' current lengths, so a list changed meanwhile gives Python's IndexError at worst.
void fill_by_circuits(Call& call, const KernelFill& fill, Py_ssize_t start, Py_ssize_t end) {
  nb::list to_be_computed_data_pair, to_be_computed_index;
  for (Py_ssize_t p = start; p < end; ++p) {
    py::check_signals();
    brossim::PairRows pair = brossim::pair_rows(fill, p);
    if (brossim::stored_if_equal(call, fill, pair)) continue;
    to_be_computed_data_pair.append(nb::make_tuple(pair.x_i, pair.y_j));
    to_be_computed_index.append(nb::make_tuple(pair.i, pair.j));
  }
  nb::list matrix_elements;
  for (nb::handle pair : nb::iter(to_be_computed_data_pair)) {
    py::check_signals();
    nb::object x_i = py::item(pair, 0), y_j = py::item(pair, 1);
    matrix_elements.append(brossim::entry_of_run(call, fill, x_i, y_j));
  }
  for (std::size_t k = 0; k < static_cast<std::size_t>(PyList_GET_SIZE(to_be_computed_index.ptr())); ++k) {
    nb::object index = py::list_item(to_be_computed_index, k);
    brossim::store_entry(fill, index, py::list_item(matrix_elements, k));
  }
}

// D, U = np.linalg.eigh(kernel); U @ np.diag(np.maximum(0, D)) @ U.transpose(): the matrix
// rebuilt with its negative eigenvalues set to 0. The symmetric solver keeps the
// eigenvectors of a repeated eigenvalue orthonormal, so the rebuild is exact there, and
// the result is real.
nb::object positive_semidefinite(Call& call, nb::handle kernel) {
  auto [eigenvalues, eigenvectors] = py::unpack<2>(np(call).attr("linalg").attr("eigh")(kernel));
  nb::object clipped = np(call).attr("diag")(np(call).attr("maximum")(0, eigenvalues));
  return py::matmul(py::matmul(eigenvectors, clipped), eigenvectors.attr("transpose")());
}

}  // namespace

namespace brossim {

nb::object entry_of_run(Call& call, const KernelFill& fill, nb::handle x_row, nb::handle y_row) {
  nb::object counts = call.global("_run_circuit")(nb::getattr(fill.self, "_n_qbits"), x_row, y_row);
  try {
    nb::object all_counts = support::builtin("list")(counts.attr("values")());
    return py::truediv(py::item(counts, fill.measurement_basis), np(call).attr("sum")(all_counts));
  } catch (nb::python_error& error) {
    // Ctrl-C while the entry is formed (np.sum runs Python code, where the interpreter
    // raises it) is the user stopping evaluate, not an entry that cannot be read.
    if (error.matches(PyExc_KeyboardInterrupt)) throw;
    return py::floating(0.0001);
  }
}

PairRows pair_rows(const KernelFill& fill, Py_ssize_t p) {
  nb::object i = py::item(fill.mus, p), j = py::item(fill.nus, p);
  nb::object x_i = py::item(fill.x_vec, i), y_j = py::item(fill.y_vec, j);
  return {std::move(i), std::move(j), std::move(x_i), std::move(y_j)};
}

bool stored_if_equal(Call& call, const KernelFill& fill, const PairRows& pair) {
  if (!py::truthy(np(call).attr("all")(py::compare(pair.x_i, pair.y_j, Py_EQ)))) return false;
  py::set_item(fill.kernel, nb::make_tuple(pair.i, pair.j), py::integer(1));
  if (fill.is_symmetric) py::set_item(fill.kernel, nb::make_tuple(pair.j, pair.i), py::integer(1));
  return true;
}

void store_entry(const KernelFill& fill, nb::handle index, nb::handle value) {
  py::set_item(fill.kernel, index, value);
  if (!fill.is_symmetric) return;
  auto [i, j] = py::unpack<2>(index);
  py::set_item(fill.kernel, nb::make_tuple(j, i), py::item(fill.kernel, index));
}

}  // namespace brossim

namespace {

nb::object kernel_init(nb::handle self, nb::handle batch_size, nb::handle n_qbits) {
  nb::setattr(self, "_batch_size", batch_size);
  nb::setattr(self, "_n_qbits", n_qbits);
  return nb::none();
}

nb::object evaluate(Call& call, nb::handle self, nb::handle x_arg, nb::handle y_arg) {
  nb::object x_vec = as_array(call, x_arg);
  nb::object y_vec = y_arg.is_none() ? nb::none() : as_array(call, y_arg);
  x_vec = as_rows(call, x_vec, "x_vec");
  if (!y_vec.is_none()) {
    y_vec = as_rows(call, y_vec, "y_vec");
    require_same_width(x_vec, y_vec);
  }
  bool is_symmetric = true;
  if (y_vec.is_none()) {
    y_vec = x_vec;
  } else {
    is_symmetric = py::truthy(np(call).attr("array_equal")(x_vec, y_vec));
  }
  nb::object kernel = np(call).attr("zeros")(nb::make_tuple(shape(x_vec, 0), shape(y_vec, 0)));
  auto [mus, nus] = pair_list(call, kernel, x_vec, y_vec, is_symmetric);
  nb::object measurement_basis = py::mul(nb::str("0"), nb::getattr(self, "_n_qbits"));

  const KernelFill fill{self, x_vec, y_vec, kernel, mus, nus, measurement_basis, is_symmetric};
  nb::object pair_count = py::integer(static_cast<long long>(py::len(mus)));
  nb::object starts = batch_starts(self, pair_count);
  std::unique_ptr<brossim::DirectRoad> direct = brossim::DirectRoad::prepare(call, fill);
  py::SignalWatch signals;
  for (nb::handle start : starts) {
    // for p in range(start, min(start + self._batch_size, len(mus)))
    nb::object stop = support::builtin("min")(py::add(start, nb::getattr(self, "_batch_size")), pair_count);
    const Py_ssize_t begin = py::as_index(start), end = py::as_index(stop);
    if (direct && direct->open(call)) {
      direct->fill(call, begin, end, signals);
    } else {
      fill_by_circuits(call, fill, begin, end);
    }
  }
  if (is_symmetric) return positive_semidefinite(call, kernel);
  return kernel;
}

constexpr const char* kClassDoc = R"(Quantum kernel matrix for support vector classification.

Each entry is the frequency with which the kernel circuit of two samples returns the
all-zero outcome in 1024 shots: the feature map (a two-repetition ZZ-type map) of the
first sample followed by the inverse feature map of the second, an estimate of the
squared overlap of the two feature states.

Parameters
----------
batch_size : int
    The number of sample pairs worked per batch (at least 1).
n_qbits : int
    The number of qubits of the kernel circuit and of leading features that enter it
    (at least 2; every sample needs at least this many features).

Examples
--------
>>> import numpy as np
>>> from sklearn.svm import SVC
>>> from vorededo_zaz.QSVM.brossim import QuantumKernel_drevik
>>> kernel = QuantumKernel_drevik(n_qbits=2)
>>> x = np.array([[0.1, 0.4], [0.3, 0.2], [1.2, 1.0], [1.1, 1.3]])
>>> classifier = SVC(kernel=kernel.evaluate).fit(x, [0, 0, 1, 1])
)";

constexpr const char* kEvaluateDoc = R"(Kernel matrix between two sets of samples.

Parameters
----------
x_vec : np.ndarray
    Samples, one per row (a one-dimensional array is one sample).
y_vec : np.ndarray, optional
    A second set of samples as wide as ``x_vec``. Omitted, the Gram matrix of ``x_vec``
    is computed: its upper triangle is run, the diagonal is 1, the rest mirrored, and the
    matrix is rebuilt with its negative eigenvalues set to 0.

Returns
-------
np.ndarray
    The matrix of shape (rows of ``x_vec``, rows of ``y_vec``); an entry is 1 for equal
    rows and 0.0001 where the all-zero outcome was never observed.

Examples
--------
>>> import numpy as np
>>> from vorededo_zaz.QSVM.brossim import QuantumKernel_drevik
>>> QuantumKernel_drevik(n_qbits=2).evaluate(np.array([[0.5, 0.5]]))
array([[1.]])
)";

}  // namespace

extern const support::ClassDef quantum_kernel_class = {
    .name = "QuantumKernel_drevik",
    .bases = {},
    .doc = kClassDoc,
    .methods = {support::def<kernel_init>("__init__(self, batch_size: int = 100, n_qbits=None) -> None"),
                support::def<evaluate>("evaluate(self, x_vec: np.ndarray, y_vec: np.ndarray = None) -> np.ndarray",
                                       kEvaluateDoc)}};
