// The factories that turn a description of domains into the mixer and initial-state
// builders the QAOA solver calls, and the pass-throughs to the Dicke state module.
#include <algorithm>

#include "ostrapel.h"
#include "tarnix/interruption.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// d contiguous domains of n / d positions each. The remainder is taken first, as the
// interpreter takes it (so d = 0 raises ZeroDivisionError), and an empty list gives a
// zero step, which range() refuses.
nb::list equal_domains(nb::handle count, Py_ssize_t n, const char* indivisible_message) {
  const nb::object qubits = py::integer(n);
  if (py::ne(py::mod(qubits, count), py::integer(0))) support::raise(PyExc_ValueError, indivisible_message);
  if (py::lt(count, py::integer(0))) support::raise(PyExc_ValueError, "The number of domains should be positive, got ", count);
  const nb::object size = py::int_of(py::truediv(qubits, count));
  const Py_ssize_t width = py::as_index(size);
  nb::list domains;
  for (nb::handle start : support::builtin("range")(0, qubits, size)) {
    nb::list domain;
    // min(start + width, n); a sum beyond Py_ssize_t is beyond n.
    const Py_ssize_t first = py::as_index(start);
    Py_ssize_t end = 0;
    if (__builtin_add_overflow(first, width, &end) || end > n) end = n;
    for (Py_ssize_t p = first; p < end; ++p) {
      tarnix::interruption_point();
      domain.append(p);
    }
    domains.append(domain);
  }
  return domains;
}

// The domains as lists of positions into a qubit list of n qubits: an exact int d splits
// it evenly, an exact list is taken as it is, None makes every qubit its own domain.
nb::object split_domains(nb::handle domains, Py_ssize_t n, const char* indivisible_message) {
  if (PyLong_CheckExact(domains.ptr())) return equal_domains(domains, n, indivisible_message);
  if (PyList_CheckExact(domains.ptr())) return nb::borrow(domains);
  if (domains.is_none()) {
    nb::list singles;
    for (Py_ssize_t p = 0; p < n; ++p) {
      tarnix::interruption_point();
      singles.append(py::make_list(p));
    }
    return singles;
  }
  support::raise(PyExc_TypeError, "domains should be an int, a list or None, got ",
                 nb::handle(support::type_of(domains)).attr("__name__"));
}

// The qubits of one domain: the elements of qlist at the domain's positions, in its order.
nb::list domain_qubits(nb::handle qlist, nb::handle domain) {
  nb::list qubits;
  for (nb::handle position : domain) {
    tarnix::interruption_point();
    qubits.append(py::item(qlist, position));
  }
  return qubits;
}

// xy_mixer.<locals>.mixer_circuit(qlist, angle): the mixer of every domain, domain by domain.
nb::object mixer_circuit(Call& call, nb::handle qlist, nb::handle angle) {
  nb::handle domains = call.captured(0), mixer_type = call.captured(1);
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(qlist));
  nb::object circuit = call.global("QCircuit")();
  for (nb::handle domain : split_domains(domains, n, "q_num should be divisible by domains")) {
    py::check_signals();
    nb::list q_domain = domain_qubits(qlist, domain);
    if (py::eq(mixer_type, nb::str("PXY"))) {
      circuit << call.global("parity_partition_xy_mixer")(q_domain, angle);
    } else if (py::eq(mixer_type, nb::str("CXY"))) {
      circuit << call.global("complete_xy_mixer")(q_domain, angle);
    } else {
      support::raise(PyExc_ValueError, "mixer_type should be one of PXY or CXY");
    }
  }
  return circuit;
}

// init_d_state.<locals>.init_state_circuit(qlist): the state of every domain, domain by domain.
nb::object init_state_circuit(Call& call, nb::handle qlist) {
  nb::handle domains = call.captured(0), k = call.captured(1), compress = call.captured(2);
  const Py_ssize_t n = static_cast<Py_ssize_t>(py::len(qlist));
  nb::object circuit = call.global("QCircuit")();
  const char* indivisible = "The number of qubits is not divisible by the number of domains.";
  for (nb::handle domain : split_domains(domains, n, indivisible)) {
    py::check_signals();
    nb::list q_domain = domain_qubits(qlist, domain);
    if (py::eq(k, py::integer(1))) {
      circuit << call.global("linear_w_state")(q_domain, compress);
    } else {
      circuit << call.global("prepare_dicke_state")(q_domain, k, compress);
    }
  }
  return circuit;
}

}  // namespace

// xy_mixer and init_d_state: the closures keep references to the arguments, not copies, so
// a domain list changed later is seen by later calls, and every check happens when the
// builder is called.
nb::object xy_mixer(Call& call, nb::handle domains, nb::handle mixer_type) {
  static const support::FunctionDef mixer_circuit_def = support::def<mixer_circuit>("mixer_circuit(qlist, angle)");
  return call.closure(mixer_circuit_def, nb::make_tuple(domains, mixer_type));
}

const support::FunctionDef xy_mixer_def =
    support::def<xy_mixer>("xy_mixer(domains, mixer_type='PXY')", R"(Make a mixer builder that applies an XY mixer inside every domain.

A domain is a group of qubits whose number of ones is to stay fixed, such as the one-hot
group of a variable with several values.

Parameters
----------
domains : int, list or None
    An int d: d contiguous domains of equal size (d must divide the number of qubits). A
    list: the domains, each an iterable of positions into the qubit list given to the
    builder. None: every qubit its own domain.
mixer_type : str, default 'PXY'
    "PXY" for ``parity_partition_xy_mixer``, "CXY" for ``complete_xy_mixer``.

Returns
-------
callable
    ``mixer_circuit(qlist, angle)``, returning a new QCircuit with the mixer of every
    domain, domain by domain; the angle goes to each mixer unchanged.

Raises
------
ValueError
    From the builder: an int ``domains`` that does not divide the number of qubits or is
    negative, or a ``mixer_type`` other than "PXY" and "CXY".
TypeError
    From the builder: ``domains`` of another kind.

References
----------
S. Hadfield, Z. Wang, B. O'Gorman, E. G. Rieffel, D. Venturelli and R. Biswas, "From the
Quantum Approximate Optimization Algorithm to a Quantum Alternating Operator Ansatz",
Algorithms 12, 34 (2019).

Examples
--------
>>> from vorededo_zaz.QAOA.ostrapel import xy_mixer
>>> mixer = xy_mixer(2)
>>> len(mixer([0, 1, 2, 3], 0.1)) // 8
2
)");

nb::object init_d_state(Call& call, nb::handle domains, nb::handle k, nb::handle compress) {
  static const support::FunctionDef init_state_circuit_def = support::def<init_state_circuit>("init_state_circuit(qlist)");
  return call.closure(init_state_circuit_def, nb::make_tuple(domains, k, compress));
}

const support::FunctionDef init_d_state_def =
    support::def<init_d_state>("init_d_state(domains, k=1, compress=True)", R"(Make an initial-state builder: a W or Dicke state inside every domain.

Parameters
----------
domains : int, list or None
    As for ``xy_mixer``.
k : int, default 1
    The number of ones per domain; 1 gives W states (``linear_w_state``), any other value
    Dicke states of weight k (``prepare_dicke_state``).
compress : bool, default True
    Passed to the state builders: True for controlled gates, False for their
    decomposition.

Returns
-------
callable
    ``init_state_circuit(qlist)``, returning a new QCircuit that prepares the state of
    every domain, domain by domain.

Raises
------
ValueError
    From the builder: an int ``domains`` that does not divide the number of qubits or is
    negative, or a domain the state builders refuse.
TypeError
    From the builder: ``domains`` of another kind.

Examples
--------
>>> from pytarnix3.core import CPUQVM, QProg
>>> from vorededo_zaz.QAOA.ostrapel import init_d_state
>>> prog = QProg(4) << init_d_state(2)([0, 1, 2, 3])
>>> qvm = CPUQVM()
>>> qvm.run(prog, 1)
>>> print({key: round(p, 6) for key, p in qvm.result().get_prob_dict().items() if p > 1e-9})
{'0101': 0.25, '0110': 0.25, '1001': 0.25, '1010': 0.25}
)");

// prepare_dicke_state and linear_w_state: welbrin's, through the module global `welbrin`.
nb::object prepare_dicke_state(Call& call, nb::handle q_list, nb::handle k, nb::handle compress) {
  return call.global("welbrin").attr("prepare_dicke_state")(q_list, k, compress);
}

const support::FunctionDef prepare_dicke_state_def = support::def<prepare_dicke_state>(
    "prepare_dicke_state(q_list, k, compress=True)", R"(Prepare the Dicke state of weight k on a list of qubits.

The circuit of ``welbrin.prepare_dicke_state(q_list, k, compress)``, unchanged.

Parameters
----------
q_list : QVec
    The qubits, all in state 0.
k : int
    The Hamming weight, 0 <= k <= len(q_list).
compress : bool, default True
    True for controlled gates, False for their decomposition.

Returns
-------
QCircuit
    The circuit preparing the Dicke state.
)");

nb::object linear_w_state(Call& call, nb::handle q_list, nb::handle compress) {
  return call.global("welbrin").attr("linear_w_state")(q_list, compress);
}

const support::FunctionDef linear_w_state_def = support::def<linear_w_state>(
    "linear_w_state(q_list, compress=True)", R"(Prepare the W state on a linear chain of qubits.

The circuit of ``welbrin.linear_w_state(q_list, compress)``, unchanged.

Parameters
----------
q_list : QVec
    The qubits, all in state 0, in the order of the chain.
compress : bool, default True
    True for controlled gates, False for their decomposition.

Returns
-------
QCircuit
    The circuit preparing the W state.
)");
