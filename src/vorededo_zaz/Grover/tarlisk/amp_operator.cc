// amp_operator: one application of the amplitude-amplification (Grover) operator.
#include "tarlisk.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using tarlisk::as_qubit_list;

namespace {

// The preparation on q_input: the caller's builder, else H on every qubit.
nb::object preparation(Call& call, nb::handle q_input, nb::handle in_operator) {
  if (!in_operator.is_none()) return in_operator(q_input);
  return call.global("apply_QGate")(q_input, call.global("H"));
}

// The reflection that multiplies the all-zero state of q_zero by -1: the caller's builder,
// else X, Z, X on a single qubit, or X on every qubit around a Z on the last one controlled
// by all the others.
nb::object zero_reflection(Call& call, nb::handle q_zero, nb::handle zero_flip) {
  if (!zero_flip.is_none()) return zero_flip(q_zero);
  nb::object circuit = call.global("QCircuit")();
  if (py::len(q_zero) == 1) {
    nb::object q = py::item(q_zero, 0);
    py::append(circuit, call.global("X")(q));
    py::append(circuit, call.global("Z")(q));
    py::append(circuit, call.global("X")(q));
    return circuit;
  }
  py::append(circuit, call.global("apply_QGate")(q_zero, call.global("X")));
  nb::list last;
  last.append(py::item(q_zero, -1));
  nb::object controlled_z = call.global("apply_QGate")(last, call.global("Z"))
                                .attr("control")(py::slice(q_zero, nb::none(), py::integer(-1)));
  py::append(circuit, controlled_z);
  py::append(circuit, call.global("apply_QGate")(q_zero, call.global("X")));
  return circuit;
}

}  // namespace

// amp_operator(q_input=None, q_flip=None, q_zero=None, in_operator=None, flip_operator=None,
// zero_flip=None): the oracle, the inverse preparation, the zero reflection and the
// preparation. Every builder is called before the result is made: the preparation twice
// (the plain copy first, then the one inverted), the oracle once, the reflection once.
nb::object amp_operator(Call& call, nb::handle q_input_arg, nb::handle q_flip_arg, nb::handle q_zero_arg,
                        nb::handle in_operator, nb::handle flip_operator, nb::handle zero_flip) {
  nb::object q_input = as_qubit_list(q_input_arg);
  nb::object q_flip = nb::borrow(q_flip_arg);
  if (q_flip.is_none()) {
    nb::list last;
    last.append(py::item(q_input, -1));
    q_flip = last;
  }
  q_flip = as_qubit_list(q_flip);
  nb::object q_zero = q_zero_arg.is_none() ? q_input : nb::borrow(q_zero_arg);
  q_zero = as_qubit_list(q_zero);

  nb::object cir_in = preparation(call, q_input, in_operator);
  nb::object cir_in_inverted = preparation(call, q_input, in_operator);
  nb::object oracle = !flip_operator.is_none() ? flip_operator(q_flip) : call.global("Z")(py::item(q_flip, -1));
  nb::object reflection = zero_reflection(call, q_zero, zero_flip);

  nb::object circuit = call.global("QCircuit")();
  py::append(circuit, oracle);
  py::append(circuit, cir_in_inverted.attr("dagger")());
  py::append(circuit, reflection);
  py::append(circuit, cir_in);
  return circuit;
}

extern const support::FunctionDef amp_operator_def = support::def<amp_operator>(
    "amp_operator(q_input=None, q_flip=None, q_zero=None, in_operator=None, flip_operator=None, zero_flip=None)",
    R"(Build one application of the amplitude-amplification (Grover) operator.

The operator is, in this order: the phase oracle, the inverse of the state preparation,
the reflection about the all-zero state, and the state preparation. Each piece may be
given as a builder called with its qubit list; a single qubit index is taken as a
one-element list.

Parameters
----------
q_input : list of int or int
    Qubits of the state preparation.
q_flip : list of int or int, optional
    Qubits handed to the oracle; default: the last qubit of ``q_input``.
q_zero : list of int or int, optional
    Qubits handed to the zero reflection; default: ``q_input``.
in_operator : callable, optional
    State preparation, called twice with ``q_input``; its circuit must offer ``dagger``.
    Default: H on every qubit of ``q_input``.
flip_operator : callable, optional
    Oracle that flips the phase of the good states (a circuit or a gate); default: Z on
    the last qubit of ``q_flip``.
zero_flip : callable, optional
    Reflection that flips the phase of the all-zero state of ``q_zero``; default: X gates
    around a Z on the last qubit controlled by the others.

Returns
-------
QCircuit
    A new circuit holding the operator.

Examples
--------
>>> circuit = amp_operator(q_input=[0, 1, 2])
>>> len(circuit)
14
)");
