// The four gate builders every Dicke and W state circuit is assembled from: the
// controlled RY, the rotation-swap block, the padded/one-hot conversion and the ladder of
// controlled SWAPs.
#include <algorithm>
#include <utility>
#include <vector>

#include "tarnix/interruption.h"
#include "welbrin.h"

namespace nb = nanobind;
namespace py = support::py;
using namespace nb::literals;
using support::Call;

// _control_ry: RY(ang) on q2 where q1 (and ctrl_q, if given) is 1. The decomposed form
// rotates by +ang/2, flips, rotates by -ang/2 and flips back: the two halves cancel unless
// the controls are all 1, and then give RY(ang) with no extra phase.
nb::object control_ry(Call& call, nb::handle q1, nb::handle q2, nb::handle ang, nb::handle ctrl_q,
                      nb::handle compress) {
  nb::object circuit = call.global("QCircuit")();
  nb::object ry = call.global("RY");
  if (py::truthy(compress)) {
    nb::object gate = ry(q2, ang);
    if (ctrl_q.is_none()) {
      circuit << gate.attr("control")(q1);
    } else {
      circuit << gate.attr("control")(py::make_list(q1, ctrl_q));
    }
    return circuit;
  }
  auto flip = [&] {
    return ctrl_q.is_none() ? call.global("CNOT")(q1, q2) : call.global("TOFFOLI")(q1, ctrl_q, q2);
  };
  const nb::object two = py::integer(2);
  circuit << ry(q2, py::truediv(ang, two)) << flip() << ry(q2, py::truediv(py::neg(ang), two)) << flip();
  return circuit;
}

const support::FunctionDef control_ry_def =
    support::def<control_ry>("_control_ry(q1, q2, ang, ctrl_q=None, compress=True)");

// _rotation_swap: rotation by ang/2 between |10> and |01> of (q1, q2), where ctrl_q (if
// given) is 1: the CNOTs map both states onto q1 = 1, where the controlled RY mixes them.
nb::object rotation_swap(Call& call, nb::handle q1, nb::handle q2, nb::handle ang, nb::handle ctrl_q,
                         nb::handle compress) {
  nb::object circuit = call.global("QCircuit")();
  nb::object cnot = call.global("CNOT");
  circuit << cnot(q2, q1);
  if (ctrl_q.is_none()) {
    circuit << call.global("_control_ry")(q1, q2, ang, "compress"_a = compress);
  } else {
    circuit << call.global("_control_ry")(q1, q2, ang, "ctrl_q"_a = ctrl_q, "compress"_a = compress);
  }
  circuit << cnot(q2, q1);
  return circuit;
}

const support::FunctionDef rotation_swap_def =
    support::def<rotation_swap>("_rotation_swap(q1, q2, ang, ctrl_q=None, compress=True)");

// _padded_to_one_hot: CNOT(qb[i+1], qb[i]) for every neighbouring pair. XOR-ing each qubit
// with its right neighbour turns padded weight w into a single 1 at position w-1; the
// reverse order undoes it.
nb::object padded_to_one_hot(Call& call, nb::handle qb, nb::handle reverse) {
  // (control, target) pairs, held in C++: the CNOT builder runs the caller's code, which
  // never sees them.
  std::vector<std::pair<nb::object, nb::object>> pairs;
  const Py_ssize_t count = static_cast<Py_ssize_t>(py::len(qb));
  for (Py_ssize_t i = 0; i + 1 < count; ++i) {
    tarnix::interruption_point();
    pairs.emplace_back(py::item(qb, i + 1), py::item(qb, i));
  }
  if (py::truthy(reverse)) std::reverse(pairs.begin(), pairs.end());
  nb::object circuit = call.global("QCircuit")();
  nb::object cnot = call.global("CNOT");
  for (const auto& [control, target] : pairs) {
    py::check_signals();
    circuit << cnot(control, target);
  }
  return circuit;
}

const support::FunctionDef padded_to_one_hot_def =
    support::def<padded_to_one_hot>("_padded_to_one_hot(qb, reverse=False)");

// _ladder_plus: SWAP(qts[i], qts[i+1]) controlled by qc, ascending. Moves the content of
// qts[0] to the end and every other content one place to the front.
nb::object ladder_plus(Call& call, nb::handle qts, nb::handle qc) {
  nb::object circuit = call.global("QCircuit")();
  const Py_ssize_t count = static_cast<Py_ssize_t>(py::len(qts));
  for (Py_ssize_t i = 0; i + 1 < count; ++i) {
    py::check_signals();
    circuit << call.global("SWAP")(py::item(qts, i), py::item(qts, i + 1)).attr("control")(qc);
  }
  return circuit;
}

const support::FunctionDef ladder_plus_def = support::def<ladder_plus>("_ladder_plus(qts, qc)");
