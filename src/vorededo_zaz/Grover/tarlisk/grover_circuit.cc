// The class Grover: the building blocks of a Grover search and the search circuit.
#include <climits>
#include <cmath>
#include <optional>

#include "tarlisk.h"
#include "tarnix/circuit.h"
#include "tarnix/memory_limits.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using tarlisk::as_qubit_list;

namespace {

// s_f(q_num): the oracle of the marked strings the constructor was given.
nb::object marked_strings_oracle(Call& call, nb::handle q_num) {
  return call.global("mark_data_reflection")(q_num, call.captured(0));
}

// The number of times `cir` appends the operator: max(iternum, 0). A count beyond what a
// circuit could ever hold is kept as the largest one: an SDK circuit refuses the room for it
// before anything is appended, and another one is stopped by the user or fails on memory.
long long repetitions(nb::handle iternum) {
  int overflow = 0;
  const long long count = PyLong_AsLongLongAndOverflow(iternum.ptr(), &overflow);
  if (overflow > 0) return LLONG_MAX;
  return overflow < 0 || count < 0 ? 0 : count;
}

// The SDK circuit behind `value`, or null for anything else (a subclass may append
// otherwise).
tarnix::Circuit* sdk_circuit(nb::handle value) {
  if (!value.type().is(nb::type<tarnix::Circuit>())) return nullptr;
  return &nb::cast<tarnix::Circuit&>(value);
}

// How many gates `circuit << block` appends, for an SDK circuit or gate.
std::optional<std::size_t> gates_appended(nb::handle block) {
  if (const tarnix::Circuit* circuit = sdk_circuit(block)) return circuit->gates.size();
  if (block.type().is(nb::type<tarnix::Gate>())) return 1;
  return std::nullopt;
}

// Room in the circuit for `count` (an int, 0 or more) copies of the operator, taken before
// they are appended: a count whose circuit cannot fit in memory is refused at once
// (MemoryError), not after its copies have taken the memory there is. Only an SDK circuit
// is sized, for an SDK operator.
void make_room_for_iterations(nb::handle circuit, nb::handle operator_circuit, nb::handle count) {
  tarnix::Circuit* target = sdk_circuit(circuit);
  const std::optional<std::size_t> per_copy = gates_appended(operator_circuit);
  if (target == nullptr || !per_copy) return;
  const nb::object total = py::add(py::integer(static_cast<long long>(target->gates.size())),
                                   py::mul(count, py::integer(static_cast<long long>(*per_copy))));
  int overflow = 0;
  const long long gates = PyLong_AsLongLongAndOverflow(total.ptr(), &overflow);
  if (overflow == 0) {
    target->gates.reserve(static_cast<std::size_t>(gates));
    return;
  }
  // Beyond a 64-bit count: refused with the count as it is.
  double gate_count = PyLong_AsDouble(total.ptr());
  if (gate_count == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    gate_count = HUGE_VAL;
  }
  tarnix::check_block_allocatable("a circuit of " + support::str(total) + " gates",
                                  gate_count * sizeof(tarnix::Gate), 0.0);
}

}  // namespace

// Grover.__init__(self, in_operator=None, flip_operator=None, zero_flip=None,
// mark_data=None, amplify_operator=None)
nb::object grover_init(Call& call, nb::handle self, nb::handle in_operator, nb::handle flip_operator,
                       nb::handle zero_flip, nb::handle mark_data, nb::handle amplify_operator) {
  nb::setattr(self, "in_operator", in_operator.is_none() ? call.global("hadamard_circuit") : nb::borrow(in_operator));
  if (flip_operator.is_none() && !mark_data.is_none()) {
    static const support::FunctionDef s_f_def = support::def<marked_strings_oracle>("s_f(q_num)");
    nb::setattr(self, "flip_operator", call.closure(s_f_def, nb::make_tuple(mark_data)));
  } else {
    nb::setattr(self, "flip_operator", flip_operator);
  }
  nb::setattr(self, "u_s", zero_flip);
  nb::setattr(self, "amplify", amplify_operator);
  return nb::none();
}

// Grover.cir(self, q_input=None, q_flip=None, q_zero=None, iternum: int = 1): the
// preparation on q_input, then iternum copies of one amplification operator, built first.
nb::object grover_cir(Call& call, nb::handle self, nb::handle q_input_arg, nb::handle q_flip_arg,
                      nb::handle q_zero_arg, nb::handle iternum) {
  nb::object q_input = as_qubit_list(q_input_arg);
  nb::object q_flip = as_qubit_list(q_flip_arg.is_none() ? q_input : nb::borrow(q_flip_arg));
  nb::object q_zero = as_qubit_list(q_zero_arg.is_none() ? q_input : nb::borrow(q_zero_arg));

  nb::object operator_circuit;
  nb::object amplify = nb::getattr(self, "amplify");
  if (!amplify.is_none()) {
    nb::object concatenated = py::add(py::add(q_input, q_zero), q_flip);
    nb::object distinct = py::checked(PySet_New(concatenated.ptr()));
    operator_circuit = amplify(py::checked(PySequence_List(distinct.ptr())));
  } else {
    operator_circuit = call.global("amp_operator")(q_input, q_flip, q_zero, nb::getattr(self, "in_operator"),
                                                   nb::getattr(self, "flip_operator"), nb::getattr(self, "u_s"));
  }

  nb::object circuit = call.global("QCircuit")();
  py::append(circuit, nb::getattr(self, "in_operator")(q_input));
  const long long count = repetitions(iternum);
  make_room_for_iterations(circuit, operator_circuit, count > 0 ? nb::borrow(iternum) : py::integer(0));
  for (long long k = count; k > 0; --k) {
    py::check_signals();
    py::append(circuit, operator_circuit);
  }
  return circuit;
}

extern const support::ClassDef grover_class = {
    .name = "Grover",
    .bases = {},
    .doc = R"(Grover search: a state preparation, an oracle and a zero reflection, and the
search circuit built from them.

Every building block is a callable that takes a list of qubits and returns a circuit (the
oracle and the reflection may return a single gate). A block left at None takes its
default: H on every qubit for the preparation, Z on the last oracle qubit for the oracle
(or, with ``mark_data``, the phase flip of the marked strings), X gates around a
multi-controlled Z for the reflection.

Parameters
----------
in_operator : callable, optional
    State preparation; default: ``hadamard_circuit``.
flip_operator : callable, optional
    Oracle; it wins over ``mark_data``.
zero_flip : callable, optional
    Reflection about the all-zero state, stored as ``u_s``.
mark_data : str or list of str, optional
    Marked strings (last character on the first qubit); the oracle becomes
    ``mark_data_reflection(qubits, mark_data)``.
amplify_operator : callable, optional
    A whole amplification operator, stored as ``amplify``; it is called with the distinct
    qubits of all three lists and replaces ``amp_operator``.

Examples
--------
>>> from pytarnix3.core import CPUQVM, QProg
>>> prog = QProg(3)
>>> _ = prog << Grover(mark_data="101").cir(q_input=prog.qubits(), iternum=iter_num(3, 1))
>>> qvm = CPUQVM()
>>> qvm.run(prog)
>>> probs = qvm.result().get_prob_dict(prog.qubits())
>>> max(probs, key=probs.get)
'101'
)",
    .methods = {support::def<grover_init>("__init__(self, in_operator=None, flip_operator=None, zero_flip=None, "
                                          "mark_data=None, amplify_operator=None)"),
                support::def<grover_cir>("cir(self, q_input=None, q_flip=None, q_zero=None, iternum: int = 1)",
                                         R"(Build the Grover search circuit.

The circuit is the state preparation on ``q_input`` followed by ``iternum`` copies of one
amplification operator (``amp_operator`` with this object's blocks, or ``amplify``). The
operator is built before the preparation. A single qubit index is taken as a one-element
list.

Parameters
----------
q_input : list of int or int
    Qubits of the state preparation.
q_flip : list of int or int, optional
    Qubits of the oracle; default: ``q_input``.
q_zero : list of int or int, optional
    Qubits of the zero reflection; default: ``q_input``.
iternum : int
    Number of Grover iterations; 0 or less gives the preparation alone.

Returns
-------
QCircuit
    A new circuit.

Examples
--------
>>> circuit = Grover(mark_data=["101", "001"]).cir(q_input=[0, 1, 2], iternum=1)
)")}};
