// prepare_dicke_state and linear_w_state: the module's public circuit builders.
#include "welbrin.h"

namespace nb = nanobind;
namespace py = support::py;
using namespace nb::literals;
using support::Call;

namespace {

// The target weight as an exact int. Integers of other kinds (bool, numpy integers) are
// converted, because the blocks tell the classical form of the root by the exact type.
nb::object integer_weight(nb::handle k) {
  if (!PyIndex_Check(k.ptr())) {
    support::raise(PyExc_TypeError, "Invalid Dicke state parameter: k should be an integer, got ",
                   nb::handle(support::type_of(k)).attr("__name__"));
  }
  return py::checked(PyNumber_Index(k.ptr()));
}

}  // namespace

// prepare_dicke_state: X on the first k qubits gives weight k in padded form; the blocks of
// the distribution tree, root first, split it over ever smaller parts, and each leaf's
// smoothing block spreads its share evenly. Above ceil(n/2) the complement n - k is
// prepared and inverted, so the tree never works with more than half the qubits set.
nb::object prepare_dicke_state(Call& call, nb::handle q_list, nb::handle k_arg, nb::handle compress) {
  nb::object k = integer_weight(k_arg);
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(q_list));
  nb::object circuit = call.global("QCircuit")();
  if (py::gt(k, py::integer(n)) || py::lt(k, py::integer(0)) || n == 0) {
    support::raise(PyExc_ValueError, "Invalid Dicke state parameter: k > n");
  }
  Py_ssize_t weight = py::as_index(k);
  if (weight == n) {
    for (Py_ssize_t i = 0; i < n; ++i) {
      py::check_signals();
      circuit << call.global("X")(py::item(q_list, i));
    }
    return circuit;
  }
  const bool tail_x = py::gt(k, call.global("ceil")(static_cast<double>(n) / 2));
  if (tail_x) {
    weight = n - weight;
  } else if (weight == 0) {
    return circuit;
  }
  const nb::object effective = py::integer(weight);
  for (nb::handle q : py::slice(q_list, nb::none(), effective)) {
    py::check_signals();
    circuit << call.global("X")(q);
  }
  circuit << call.global("BARRIER")(q_list);
  for (nb::handle layer : call.global("_grow_wbd_tree")(n, effective)) {
    for (nb::handle node : layer) {
      py::check_signals();
      nb::object span = py::item(node, 0), lw = py::item(node, 1);
      nb::object q_work = py::slice(q_list, py::item(span, 0), py::item(span, 1));
      if (lw.is_none()) {
        circuit << call.global("_smooth_block")(q_work, "compress"_a = compress);
        continue;
      }
      const Py_ssize_t w_size = static_cast<Py_ssize_t>(py::len(q_work));
      if (w_size == n) {
        circuit << call.global("_weight_distribution_block")(q_work, n, lw, effective, "classic"_a = effective,
                                                             "compress"_a = compress);
      } else {
        circuit << call.global("_weight_distribution_block")(q_work, w_size, lw, effective,
                                                             "compress"_a = compress);
      }
    }
  }
  if (tail_x) {
    for (nb::handle q : q_list) {
      py::check_signals();
      circuit << call.global("X")(q);
    }
  }
  return circuit;
}

const support::FunctionDef prepare_dicke_state_def = support::def<prepare_dicke_state>(
    "prepare_dicke_state(q_list, k, compress=True)", R"(Prepare the Dicke state of Hamming weight k on a list of qubits.

The circuit turns the all-zero state of the n qubits of ``q_list`` into the equal
superposition of every n-bit string with exactly k ones, each with amplitude
+1/sqrt(C(n, k)). It writes k ones onto the first k qubits (n - k ones when k exceeds
ceil(n/2), inverting every qubit at the end), splits the weight over a balanced tree of
weight-distribution blocks and smooths it over each leaf. The depth is O(k log(n/k)) when
all qubits may interact.

Parameters
----------
q_list : QVec
    The qubits, all in state 0; position i carries bit i of the prepared strings.
k : int
    The Hamming weight, 0 <= k <= len(q_list). Any integer (a bool, a numpy integer) is
    taken as the int it stands for.
compress : bool, default True
    True builds the controlled rotations with ``control``; False decomposes them into RY
    half-angle rotations around CNOT or TOFFOLI. Both give the same unitary.

Returns
-------
QCircuit
    The circuit preparing the Dicke state.

Raises
------
ValueError
    If k > n, k < 0 or the list is empty.
TypeError
    If k is not an integer.

References
----------
A. Baertschi and S. Eidenbenz, "Short-Depth Circuits for Dicke State Preparation",
IEEE International Conference on Quantum Computing and Engineering (QCE), 2022.

Examples
--------
>>> from pytarnix3.core import CPUQVM, QProg
>>> from vorededo_zaz.QAOA.welbrin import prepare_dicke_state
>>> prog = QProg(4) << prepare_dicke_state([0, 1, 2, 3], 2)
>>> qvm = CPUQVM()
>>> qvm.run(prog, 1)
>>> print({key: round(p, 6) for key, p in qvm.result().get_prob_dict().items() if p > 1e-9})
{'0011': 0.166667, '0101': 0.166667, '0110': 0.166667, '1001': 0.166667, '1010': 0.166667, '1100': 0.166667}
)");

// linear_w_state: step i keeps the excitation on q_list[i] with probability 1/(n-i) and
// otherwise moves it to q_list[i+1], so every position ends with probability 1/n.
nb::object linear_w_state(Call& call, nb::handle q_list, nb::handle compress) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(q_list));
  if (n == 0) support::raise(PyExc_ValueError, "Apply on at least one qubit.");
  nb::object circuit = call.global("QCircuit")();
  circuit << call.global("X")(py::item(q_list, 0));
  for (Py_ssize_t i = 0; i + 1 < n; ++i) {
    py::check_signals();
    nb::object angle = call.global("acos")(2 / static_cast<double>(n - i) - 1);
    nb::object current = py::item(q_list, i), next = py::item(q_list, i + 1);
    circuit << call.global("_control_ry")(current, next, angle, "compress"_a = compress);
    circuit << call.global("CNOT")(next, current);
  }
  return circuit;
}

const support::FunctionDef linear_w_state_def = support::def<linear_w_state>("linear_w_state(q_list, compress=True)", R"(Prepare the W state on a linear chain of qubits.

The W state is the Dicke state of weight 1: every string with a single one, with amplitude
+1/sqrt(n). Every gate acts on neighbouring qubits of the list only: one X gate, then n - 1
steps, each a controlled RY and a CNOT; the decomposed form holds 3n - 3 CNOTs.

Parameters
----------
q_list : QVec
    The qubits, all in state 0, in the order of the chain.
compress : bool, default True
    True builds the controlled rotations with ``control``; False decomposes them into RY
    half-angle rotations around CNOT. Both give the same unitary.

Returns
-------
QCircuit
    The circuit preparing the W state.

Raises
------
ValueError
    If the list is empty.

References
----------
D. Cruz, R. Fournier, F. Gremion et al., "Efficient quantum algorithms for GHZ and W
states, and implementation on the IBM quantum computer", Advanced Quantum Technologies 2,
1900015 (2019).

Examples
--------
>>> from pytarnix3.core import CPUQVM, QProg
>>> from vorededo_zaz.QAOA.welbrin import linear_w_state
>>> prog = QProg(3) << linear_w_state([0, 1, 2])
>>> qvm = CPUQVM()
>>> qvm.run(prog, 1)
>>> print({key: round(p, 6) for key, p in qvm.result().get_prob_dict().items() if p > 1e-9})
{'001': 0.333333, '010': 0.333333, '100': 0.333333}
)");
