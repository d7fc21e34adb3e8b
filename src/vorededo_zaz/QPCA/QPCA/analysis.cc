// The analysis: _preprocessing centres the data and forms their scatter matrix, and qpca
// lets the eigenvalues of that matrix choose the phase gates of the sampled circuit, whose
// flag-one weights give the projection vector.
#include "QPCA.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

constexpr long long kRegisterSize = 5;
constexpr long long kShots = 8192;

// row 0 of np.reshape(A, (1, 2 ** n)), scaled to length 1. Only square matrices of 2 ** n
// entries pass numpy's reshape, that is n = 2 and n = 4: the size check of the analysis.
nb::object normalised_row(Call& call, nb::handle A, nb::handle n) {
  nb::object np = call.global("np");
  nb::object row = py::item(np.attr("reshape")(A, nb::make_tuple(1, py::pow(py::integer(2), n))), 0);
  nb::object squares = np.attr("sum")(py::pow(row, py::integer(2)));
  return py::mul(row, np.attr("sqrt")(py::truediv(py::integer(1), squares)));
}

// The threshold for k components: below both eigenvalues for two, between them for one.
nb::object threshold(Call& call, nb::handle lambda_A, nb::handle k) {
  if (py::eq(k, py::integer(2))) return py::sub(call.global("min")(lambda_A), py::integer(1));
  if (py::eq(k, py::integer(1))) {
    return py::truediv(call.global("np").attr("sum")(lambda_A), py::integer(2));
  }
  support::print("The K Error!");
  support::raise(PyExc_ValueError, "The K Error!");
}

// cir << each of the five builders on the wrapper's register, in circuit order.
void append_builders(Call& call, nb::handle cir, nb::handle qm, nb::handle lambda_A, nb::handle tao, nb::handle n) {
  py::append(cir, call.global("_phase_estimation_cir")(qm.attr("q_list"), lambda_A, tao, n));
  py::append(cir, call.global("_transition_cir")(qm.attr("q_list"), n));
  py::append(cir, call.global("_cnot_cir")(qm.attr("q_list")));
  py::append(cir, call.global("_transition_reverse_cir")(qm.attr("q_list"), n));
  py::append(cir, call.global("_phase_estimation_reverse_cir")(qm.attr("q_list"), lambda_A, tao, n));
}

// [float("%.4f" % result[key]) for key in result if int(key[-1]) == 1]: the sampled
// frequencies of the outcomes whose flag qubit (the last key character) is 1, rounded to
// four decimals, in the dictionary's order.
nb::list flag_one_weights(Call& call, nb::handle result) {
  nb::list a;
  const nb::str four_decimals("%.4f");
  for (nb::handle key : result) {
    if (py::eq(call.global("int")(py::item(key, -1)), py::integer(1))) {
      a.append(call.global("float")(py::mod(four_decimals, py::item(result, key))));
    }
  }
  return a;
}

// [np.sqrt(w / sum_A) for w in a], sum_A = np.sum(np.array(a)): the square roots of the
// normalised weights.
nb::list normalised_roots(Call& call, nb::handle a) {
  nb::object np = call.global("np");
  nb::object sum_A = np.attr("sum")(np.attr("array")(a));
  nb::list result_circuitA;
  for (nb::handle weight : a) result_circuitA.append(np.attr("sqrt")(py::truediv(weight, sum_A)));
  return result_circuitA;
}

// np.array([np.sqrt(r[0]), np.sqrt(r[-1])]).reshape(1, 2): the fourth roots of the first
// and the last normalised weight (the same one twice when there is only one).
nb::object projection_vector(Call& call, nb::handle result_circuitA) {
  nb::object np = call.global("np");
  nb::list entries;
  entries.append(np.attr("sqrt")(py::item(result_circuitA, 0)));
  entries.append(np.attr("sqrt")(py::item(result_circuitA, -1)));
  return np.attr("array")(entries).attr("reshape")(1, 2);
}

}  // namespace

// _preprocessing(x): (x minus its column means, the unscaled scatter matrix of that).
nb::object preprocessing(Call& call, nb::handle x) {
  nb::object np = call.global("np");
  auto [n_samples, n_features] = py::unpack<2>(x.attr("shape"));
  nb::list column_means;
  for (Py_ssize_t i = 0; i < py::as_index(n_features); ++i) {
    py::check_signals();
    column_means.append(np.attr("mean")(py::column(x, i)));
  }
  nb::object norm_x = py::sub(x, np.attr("array")(column_means));
  nb::object covariance_matrix = np.attr("dot")(np.attr("transpose")(norm_x), norm_x);
  return nb::make_tuple(norm_x, covariance_matrix);
}

extern const support::FunctionDef preprocessing_def = support::def<preprocessing>("_preprocessing(x)");

// qpca(sample_A, k). The data reach the circuit only through the place of the threshold
// among the eigenvalues; both runs happen for either k, and k = 2 then returns 0.
nb::object qpca(Call& call, nb::handle sample_A, nb::handle k) {
  auto [norm_x, A] = py::unpack<2>(call.global("_preprocessing")(sample_A));
  auto [lambda_A, eigenvectors] = py::unpack<2>(call.global("np").attr("linalg").attr("eig")(A));
  nb::object n = py::item(A.attr("shape"), 0);
  nb::object state_vector = normalised_row(call, A, n);
  if (!has_features(n, 2)) {
    support::raise(PyExc_ValueError, "qpca supports only two-feature data, got ", n, " features");
  }
  nb::object tao = threshold(call, lambda_A, k);
  nb::object qm = call.global("_QMachine")(kRegisterSize, kRegisterSize);

  nb::object prog = call.global("QProg")();
  nb::object cir = call.global("QCircuit")();
  call.global("_init_cir")(qm, state_vector, n);
  append_builders(call, cir, qm, lambda_A, tao, n);
  py::append(prog, cir);
  py::append(prog, call.global("_measure_cir")(prog, qm.attr("q_list"), qm.attr("q_list")));
  qm.attr("machine").attr("run")(prog, kShots);
  nb::object result = qm.attr("machine").attr("result")().attr("get_prob_dict")(qm.attr("q_list"));

  nb::list result_circuitA = normalised_roots(call, flag_one_weights(call, result));
  if (!py::eq(k, py::integer(1))) return py::integer(0);
  nb::object vector_qpca = projection_vector(call, result_circuitA);
  return call.global("np").attr("dot")(norm_x, vector_qpca.attr("T"));
}

extern const support::FunctionDef qpca_def = support::def<qpca>("qpca(sample_A, k)", R"(Project two-feature data on a component chosen by a sampled phase-estimation circuit.

The data are centred and their scatter matrix (the centred data's transpose times the
centred data, not divided by the number of samples) is formed; its eigenvalues, computed
with numpy, set a threshold: their mean for ``k`` = 1, the smaller one minus 1 for
``k`` = 2. Where the threshold lies among the eigenvalues chooses the phase gates of a fixed
five-qubit phase-estimation circuit, which is sampled 8192 times. The fourth roots of the
normalised weights of the first and the last sampled outcome whose flag qubit is 1 form the
projection vector.

Parameters
----------
sample_A : numpy.ndarray
    Two-dimensional array, one sample per row, two features.
k : int
    The number of components, 1 or 2.

Returns
-------
numpy.ndarray or int
    For ``k`` = 1 the centred data projected on the vector, of shape (number of samples, 1):
    about 0.841 times the sum of the two centred features when the eigenvalues differ
    (up to sampling), exactly that sum when they are equal. For ``k`` = 2 the int 0, after
    the circuit has been built and run.

Raises
------
ValueError
    "The K Error!" (also printed) for any other ``k``; a message for data with four
    features; numpy's reshape error for any other number of features.

Examples
--------
>>> import numpy as np
>>> from vorededo_zaz.QPCA.QPCA import qpca
>>> data = np.array([(-1, 2), (-2, -1), (-1, -2), (1, 3), (2, 1), (3, 2)])
>>> qpca(data, 1).shape
(6, 1)
>>> qpca(data, 2)
0
)");
