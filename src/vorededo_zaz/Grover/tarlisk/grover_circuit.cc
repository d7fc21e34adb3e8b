// The class Grover: the building blocks of a Grover search and the search circuit.
#include <climits>

#include "tarlisk.h"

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
// circuit could ever hold is kept as the largest one; appending fails long before, or the
// user stops it with Ctrl-C.
long long repetitions(nb::handle iternum) {
  int overflow = 0;
  const long long count = PyLong_AsLongLongAndOverflow(iternum.ptr(), &overflow);
  if (overflow > 0) return LLONG_MAX;
  return overflow < 0 || count < 0 ? 0 : count;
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
  for (long long k = repetitions(iternum); k > 0; --k) {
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
