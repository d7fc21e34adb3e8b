// mark_data_reflection: the phase flip of the basis states read from marked bit strings.
#include "tarlisk.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// X on every qubit whose character of the mark is "0" and a barrier on every other one:
// turns the marked state into the all-ones state (and back). Qubit j reads the mark's
// character j from the end.
void mark_layer(Call& call, nb::handle circuit, nb::handle qubits, nb::handle mark, std::size_t n) {
  const nb::str zero("0");
  for (std::size_t j = 0; j < n; ++j) {
    const bool zero_wanted = py::eq(py::item(mark, -static_cast<Py_ssize_t>(j) - 1), zero);
    nb::object q = py::item(qubits, static_cast<Py_ssize_t>(j));
    if (zero_wanted) {
      py::append(circuit, call.global("X")(q));
    } else {
      py::append(circuit, call.global("BARRIER")(py::make_list(q)));
    }
  }
}

}  // namespace

// mark_data_reflection(qubits: list = None, mark_data=None): for every mark in turn, the X
// layer of the mark, Z on the last qubit controlled by all the others, the X layer again.
nb::object mark_data_reflection(Call& call, nb::handle qubits_arg, nb::handle mark_data_arg) {
  nb::object qubits = tarlisk::as_qubit_list(qubits_arg);
  nb::object circuit = call.global("QCircuit")();
  nb::object mark_data =
      PyUnicode_Check(mark_data_arg.ptr()) ? py::make_list(mark_data_arg) : nb::borrow(mark_data_arg);
  const std::size_t n = py::len(qubits);
  nb::object marks = py::checked(PyObject_GetIter(mark_data.ptr()));
  while (nb::object mark = nb::steal(PyIter_Next(marks.ptr()))) {
    py::check_signals();
    mark_layer(call, circuit, qubits, mark, n);
    nb::object flip = call.global("Z")(py::item(qubits, -1)).attr("control")(py::slice(qubits, nb::none(), py::integer(-1)));
    py::append(circuit, flip);
    mark_layer(call, circuit, qubits, mark, n);
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return circuit;
}

extern const support::FunctionDef mark_data_reflection_def = support::def<mark_data_reflection>(
    "mark_data_reflection(qubits: list = None, mark_data=None)",
    R"(Build the oracle that flips the phase of the basis states of marked bit strings.

A mark has one character per qubit and reads like a key of a probability dict: its last
character belongs to ``qubits[0]``. "0" asks for the qubit to be 0; any other character
for it to be 1. Each mark gets its own block (X gates, a multi-controlled Z, the same X
gates), so a mark listed twice is flipped twice and cancels.

Parameters
----------
qubits : list of int
    The register the marks are read on.
mark_data : str or iterable of str
    One mark or several.

Returns
-------
QCircuit
    A new circuit holding one block per mark.

Examples
--------
>>> circuit = mark_data_reflection([0, 1, 2], ["101", "001"])
>>> len(circuit)
14
)");
