// The module's small helpers: _bit_to_list, _get_index and _pre_init_select.
#include "QUBO.h"

namespace nb = nanobind;
namespace py = support::py;

// _bit_to_list(t, n): the n binary digits of t, most significant first, written from the
// end of a list of zeros (IndexError once t has more digits than the list).
nb::object bit_to_list(nb::handle t_arg, nb::handle n) {
  nb::list zero;
  zero.append(py::integer(0));
  nb::object bits = py::mul(zero, n);
  nb::object t = nb::borrow(t_arg);
  const nb::object two = py::integer(2), one = py::integer(1);
  for (Py_ssize_t p = -1; py::ne(t, py::integer(0)); --p) {
    py::check_signals();
    py::set_item(bits, py::integer(p), py::mod(t, two));
    t = py::rshift(t, one);
  }
  return bits;
}

extern const support::FunctionDef bit_to_list_def = support::def<bit_to_list>("_bit_to_list(t, n)", R"(The n binary digits of the integer t, most significant first.

Examples
--------
>>> _bit_to_list(6, 3)
[1, 1, 0]
)");

// _get_index(lst, item): the positions k of lst with lst[k] == item, in increasing order.
nb::object get_index(nb::handle lst, nb::handle item) {
  nb::list positions;
  const std::size_t n = py::len(lst);
  for (std::size_t k = 0; k < n; ++k) {
    py::check_signals();
    if (py::eq(py::item(lst, static_cast<Py_ssize_t>(k)), item)) {
      positions.append(py::integer(static_cast<long long>(k)));
    }
  }
  return positions;
}

extern const support::FunctionDef get_index_def = support::def<get_index>("_get_index(lst, item)", R"(The positions of ``lst`` whose element equals ``item``, in increasing order.

Examples
--------
>>> _get_index((1, 2, 1), 1)
[0, 2]
)");

// _pre_init_select(quadratic, linear, constant): constant + m * each linear coefficient +
// m * each diagonal entry + m * m * each entry above the diagonal, m = 1 / len(quadratic).
nb::object pre_init_select(nb::handle quadratic, nb::handle linear, nb::handle constant) {
  const std::size_t n = py::len(quadratic);
  const nb::object m = py::truediv(py::integer(1), py::integer(static_cast<long long>(n)));
  nb::object value = nb::borrow(constant);
  for (nb::handle b : linear) value = py::add(value, py::mul(m, b));
  for (std::size_t i = 0; i < n; ++i) {
    value = py::add(value, py::mul(m, py::item(py::item(quadratic, static_cast<Py_ssize_t>(i)), static_cast<Py_ssize_t>(i))));
  }
  const nb::object m2 = py::mul(m, m);
  for (std::size_t i = 0; i < n; ++i) {
    py::check_signals();
    nb::object row = py::item(quadratic, static_cast<Py_ssize_t>(i));
    for (std::size_t j = i + 1; j < n; ++j) value = py::add(value, py::mul(m2, py::item(row, static_cast<Py_ssize_t>(j))));
  }
  return value;
}

extern const support::FunctionDef pre_init_select_def = support::def<pre_init_select>(
    "_pre_init_select(quadratic, linear, constant)",
    R"(Expected value of Q when each variable is 1 independently with probability 1/n.

Only the upper triangle of ``quadratic`` counts for the pairs.

Examples
--------
>>> _pre_init_select([[2, 4], [0, 6]], [1, 3], 1)
8.0
)");
