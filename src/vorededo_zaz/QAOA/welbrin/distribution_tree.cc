// The plan of splits for a Dicke state (the distribution tree) and the smoothing blocks
// that spread a padded weight evenly over the qubits of each leaf.
#include "welbrin.h"

namespace welbrin {

using namespace nb::literals;

namespace {

// [(start, end), left width] of a child: the width is kept only when the child spans more
// than k positions; a child of at most k positions is a leaf.
nb::list tree_node(nb::handle start, nb::handle end, nb::handle left_width, nb::handle k) {
  nb::list node;
  node.append(nb::make_tuple(start, end));
  node.append(end - start > k ? left_width : nb::none());
  return node;
}

}  // namespace

// Width of a node's left child, in whole groups of k: half of an even number of groups plus
// the remainder, or the larger half of an odd number (the remainder going right). None
// when the node is narrower than k.
nb::object cal_left(support::Call& call) {
  nb::handle n = call[0], k = call[1];
  nb::object size = n.floor_div(k);
  nb::object resi = n % k;
  const nb::int_ two(2);
  if (size.equal(nb::int_(0))) return nb::none();
  if ((size % two).equal(nb::int_(0))) return k * size.floor_div(two) + resi;
  return k * call.global("ceil")(size / two);
}

// Layers of [(start, end), left width] nodes, the root [(0, n), _cal_left(n, k)] first;
// each further layer holds the children of the inner nodes of the one before, left before
// right. Growth stops after the first layer of leaves only.
nb::object grow_wbd_tree(support::Call& call) {
  nb::handle n = call[0], k = call[1];
  nb::list root;
  root.append(nb::make_tuple(0, n));
  root.append(call.global("_cal_left")(n, k));
  nb::list root_layer;
  root_layer.append(root);
  nb::list tree;
  tree.append(root_layer);
  for (;;) {
    nb::list new_layer;
    for (nb::handle node : item(tree, -1)) {
      nb::object span = item(node, 0), lw = item(node, 1);
      if (lw.is_none()) continue;
      nb::object qb_st = item(span, 0), qb_end = item(span, 1);
      nb::object l_end = qb_st + lw;
      nb::object sub_lw = call.global("_cal_left")(lw, k);
      nb::object sub_rw = call.global("_cal_left")(qb_end - qb_st - lw, k);
      new_layer.append(tree_node(qb_st, l_end, sub_lw, k));
      new_layer.append(tree_node(l_end, qb_end, sub_rw, k));
    }
    if (nb::len(new_layer) == 0) return tree;
    tree.append(new_layer);
  }
}

// Rotation-swaps from q_list[0] to every other qubit, swap i (from 1) with cos^2 of half
// its angle equal to i/n and, from i = 2 on, controlled by q_list[i-1]. On a padded weight
// 0 < w < n only swap w acts: q_list[0] keeps its unit with amplitude sqrt(w/n), or hands it
// on so that q_list[1:] holds padded weight w.
nb::object movement_block(support::Call& call) {
  nb::handle q_list = call[0], compress = call[1];
  const Py_ssize_t n = static_cast<Py_ssize_t>(nb::len(q_list));
  nb::object circuit = call.global("QCircuit")();
  if (n == 1) return circuit;
  nb::object first = item(q_list, 0);
  nb::object second = item(q_list, 1);
  if (n == 2) {
    circuit << call.global("_rotation_swap")(first, second, call.global("acos")(0.0), "compress"_a = compress);
    return circuit;
  }
  const double count = static_cast<double>(n);
  circuit << call.global("_rotation_swap")(first, second, call.global("acos")(2 / count - 1),
                                           "compress"_a = compress);
  for (Py_ssize_t i = 2; i < n; ++i) {
    nb::object angle = call.global("acos")(static_cast<double>(2 * i) / count - 1);
    circuit << call.global("_rotation_swap")(first, item(q_list, i), angle, "ctrl_q"_a = item(q_list, i - 1),
                                             "compress"_a = compress);
  }
  return circuit;
}

// Movement blocks of q_list, q_list[1:], ..., down to two qubits: a padded weight w
// becomes the Dicke state of weight w on the list, weight by weight for a superposition.
nb::object smooth_block(support::Call& call) {
  nb::handle q_list = call[0], compress = call[1];
  const Py_ssize_t n = static_cast<Py_ssize_t>(nb::len(q_list));
  nb::object circuit = call.global("QCircuit")();
  if (n == 1) return circuit;
  circuit << call.global("_movement_block")(q_list, "compress"_a = compress);
  circuit << call.global("_smooth_block")(slice(q_list, nb::int_(1), nb::none()), "compress"_a = compress);
  return circuit;
}

}  // namespace welbrin
