// Target qubits and the target-string layer, shared by the canonical estimator's run and its
// Grover operator.
#include <algorithm>

#include "qae.h"

namespace qae {

namespace py = support::py;

std::vector<Py_ssize_t> target_positions(support::Call& call, nb::handle res_index, nb::handle qnumber) {
  std::vector<Py_ssize_t> positions;
  for (nb::handle entry : res_index) {
    nb::object work_positions = call.global("list")(call.global("range")(qnumber));
    nb::object position = py::item(work_positions, entry);
    // A slice names a list of positions, which no position equals: it selects nothing.
    if (PyLong_Check(position.ptr())) positions.push_back(py::as_index(position));
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

void append_target_string_layer(support::Call& call, nb::handle circuit, nb::handle target_state,
                                const nb::list& targets) {
  nb::object zero = nb::str("0");
  for (std::size_t j = 0; j < py::len(target_state); ++j) {
    if (!py::eq(py::item(target_state, static_cast<Py_ssize_t>(j)), zero)) continue;
    py::append(circuit, call.global("X")(py::item(targets, -1 - static_cast<Py_ssize_t>(j))));
  }
}

nb::object two_pi(support::Call& call) { return py::mul(py::integer(2), call.global("pi")); }

}  // namespace qae
