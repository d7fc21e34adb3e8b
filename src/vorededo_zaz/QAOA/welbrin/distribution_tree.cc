// The plan of splits for a Dicke state (the distribution tree) and the smoothing blocks
// that spread a padded weight evenly over the qubits of each leaf.
#include "welbrin.h"

namespace nb = nanobind;
namespace py = support::py;
using namespace nb::literals;
using support::Call;

namespace {

// [(start, end), left width] of a child: the width is kept only when the child spans more
// than k positions; a child of at most k positions is a leaf.
nb::list tree_node(nb::handle start, nb::handle end, nb::handle left_width, nb::handle k) {
  nb::list node;
  node.append(nb::make_tuple(start, end));
  node.append(py::gt(py::sub(end, start), k) ? left_width : nb::none());
  return node;
}

}  // namespace

// _cal_left: width of a node's left child, in whole groups of k: half of an even number of
// groups plus the remainder, or the larger half of an odd number (the remainder going
// right). None when the node is narrower than k.
nb::object cal_left(Call& call, nb::handle n, nb::handle k) {
  nb::object size = py::floordiv(n, k);
  nb::object resi = py::mod(n, k);
  const nb::object zero = py::integer(0), two = py::integer(2);
  if (py::eq(size, zero)) return nb::none();
  if (py::eq(py::mod(size, two), zero)) return py::add(py::mul(k, py::floordiv(size, two)), resi);
  return py::mul(k, call.global("ceil")(py::truediv(size, two)));
}

const support::FunctionDef cal_left_def = support::def<cal_left>("_cal_left(n, k)");

// _grow_wbd_tree: layers of [(start, end), left width] nodes, the root [(0, n),
// _cal_left(n, k)] first; each further layer holds the children of the inner nodes of the
// one before, left before right. Growth stops after the first layer of leaves only.
nb::object grow_wbd_tree(Call& call, nb::handle n, nb::handle k) {
  nb::list root = py::make_list(nb::make_tuple(0, n), call.global("_cal_left")(n, k));
  nb::list tree = py::make_list(py::make_list(root));
  for (;;) {
    nb::list new_layer;
    for (nb::handle node : py::item(tree, -1)) {
      py::check_signals();
      nb::object span = py::item(node, 0), lw = py::item(node, 1);
      if (lw.is_none()) continue;
      nb::object qb_st = py::item(span, 0), qb_end = py::item(span, 1);
      nb::object l_end = py::add(qb_st, lw);
      nb::object sub_lw = call.global("_cal_left")(lw, k);
      nb::object sub_rw = call.global("_cal_left")(py::sub(py::sub(qb_end, qb_st), lw), k);
      new_layer.append(tree_node(qb_st, l_end, sub_lw, k));
      new_layer.append(tree_node(l_end, qb_end, sub_rw, k));
    }
    if (py::len(new_layer) == 0) return tree;
    tree.append(new_layer);
  }
}

const support::FunctionDef grow_wbd_tree_def = support::def<grow_wbd_tree>("_grow_wbd_tree(n, k)");

// _movement_block: rotation-swaps from q_list[0] to every other qubit, swap i (from 1) with
// cos^2 of half its angle equal to i/n and, from i = 2 on, controlled by q_list[i-1]. On a
// padded weight 0 < w < n only swap w acts: q_list[0] keeps its unit with amplitude
// sqrt(w/n), or hands it on so that q_list[1:] holds padded weight w.
nb::object movement_block(Call& call, nb::handle q_list, nb::handle compress) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(q_list));
  nb::object circuit = call.global("QCircuit")();
  if (n == 1) return circuit;
  nb::object first = py::item(q_list, 0);
  nb::object second = py::item(q_list, 1);
  if (n == 2) {
    circuit << call.global("_rotation_swap")(first, second, call.global("acos")(0.0), "compress"_a = compress);
    return circuit;
  }
  const double count = static_cast<double>(n);
  circuit << call.global("_rotation_swap")(first, second, call.global("acos")(2 / count - 1),
                                           "compress"_a = compress);
  for (Py_ssize_t i = 2; i < n; ++i) {
    py::check_signals();
    nb::object angle = call.global("acos")(2 * static_cast<double>(i) / count - 1);
    circuit << call.global("_rotation_swap")(first, py::item(q_list, i), angle, "ctrl_q"_a = py::item(q_list, i - 1),
                                             "compress"_a = compress);
  }
  return circuit;
}

const support::FunctionDef movement_block_def = support::def<movement_block>("_movement_block(q_list, compress=True)");

// _smooth_block: movement blocks of q_list, q_list[1:], ..., down to two qubits: a padded
// weight w becomes the Dicke state of weight w on the list, weight by weight for a
// superposition.
nb::object smooth_block(Call& call, nb::handle q_list, nb::handle compress) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(q_list));
  nb::object circuit = call.global("QCircuit")();
  if (n == 1) return circuit;
  circuit << call.global("_movement_block")(q_list, "compress"_a = compress);
  circuit << call.global("_smooth_block")(py::slice(q_list, py::integer(1), nb::none()), "compress"_a = compress);
  return circuit;
}

const support::FunctionDef smooth_block_def = support::def<smooth_block>("_smooth_block(q_list, compress=True)");
