#include "sdk_circuits.h"

#include <climits>

#include "python_values.h"

namespace qaoa_solver {

std::optional<std::vector<int>> plain_qubits(nb::handle qlist) {
  if (!PyList_CheckExact(qlist.ptr())) return std::nullopt;
  std::vector<int> qubits;
  for (nb::handle q : nb::borrow<nb::list>(qlist)) {
    if (!PyLong_CheckExact(q.ptr())) return std::nullopt;
    const long value = PyLong_AsLong(q.ptr());
    if (value < 0 || value > INT_MAX) {
      PyErr_Clear();  // left to the SDK, which refuses it with its own message
      return std::nullopt;
    }
    qubits.push_back(static_cast<int>(value));
  }
  return qubits;
}

bool builds_with_sdk(support::Call& call, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!is_sdk_object(call.global(name), "pytarnix3.core", name)) return false;
  }
  return true;
}

}  // namespace qaoa_solver
