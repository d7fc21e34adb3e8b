// The four gate builders every Dicke and W state circuit is assembled from: the
// controlled RY, the rotation-swap block, the padded/one-hot conversion and the ladder of
// controlled SWAPs.
#include "welbrin.h"

namespace welbrin {

using namespace nb::literals;

// RY(ang) on q2 where q1 (and ctrl_q, if given) is 1. The decomposed form rotates by
// +ang/2, flips, rotates by -ang/2 and flips back: the two halves cancel unless the
// controls are all 1, and then give RY(ang) with no extra phase.
nb::object control_ry(support::Call& call) {
  nb::handle q1 = call[0], q2 = call[1], ang = call[2], ctrl_q = call[3], compress = call[4];
  nb::object circuit = call.global("QCircuit")();
  nb::object ry = call.global("RY");
  if (truthy(compress)) {
    nb::object gate = ry(q2, ang);
    if (ctrl_q.is_none()) {
      circuit << gate.attr("control")(q1);
    } else {
      nb::list controls;
      controls.append(q1);
      controls.append(ctrl_q);
      circuit << gate.attr("control")(controls);
    }
    return circuit;
  }
  auto flip = [&] {
    return ctrl_q.is_none() ? call.global("CNOT")(q1, q2) : call.global("TOFFOLI")(q1, ctrl_q, q2);
  };
  const nb::int_ two(2);
  circuit << ry(q2, ang / two) << flip() << ry(q2, -ang / two) << flip();
  return circuit;
}

// Rotation by ang/2 between |10> and |01> of (q1, q2), where ctrl_q (if given) is 1:
// the CNOTs map both states onto q1 = 1, where the controlled RY mixes them.
nb::object rotation_swap(support::Call& call) {
  nb::handle q1 = call[0], q2 = call[1], ang = call[2], ctrl_q = call[3], compress = call[4];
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

// CNOT(qb[i+1], qb[i]) for every neighbouring pair: XOR-ing each qubit with its right
// neighbour turns padded weight w into a single 1 at position w-1; the reverse order
// undoes it.
nb::object padded_to_one_hot(support::Call& call) {
  nb::handle qb = call[0], reverse = call[1];
  nb::list pairs;
  const Py_ssize_t count = static_cast<Py_ssize_t>(nb::len(qb));
  for (Py_ssize_t i = 0; i + 1 < count; ++i) pairs.append(nb::make_tuple(item(qb, i + 1), item(qb, i)));
  if (truthy(reverse)) pairs.reverse();
  nb::object circuit = call.global("QCircuit")();
  nb::object cnot = call.global("CNOT");
  for (nb::handle pair : pairs) circuit << cnot(pair[0], pair[1]);
  return circuit;
}

// SWAP(qts[i], qts[i+1]) controlled by qc, ascending: moves the content of qts[0] to the
// end and every other content one place to the front.
nb::object ladder_plus(support::Call& call) {
  nb::handle qts = call[0], qc = call[1];
  nb::object circuit = call.global("QCircuit")();
  const Py_ssize_t count = static_cast<Py_ssize_t>(nb::len(qts));
  for (Py_ssize_t i = 0; i + 1 < count; ++i) {
    circuit << call.global("SWAP")(item(qts, i), item(qts, i + 1)).attr("control")(qc);
  }
  return circuit;
}

}  // namespace welbrin
