// The factories that turn a description of domains into the mixer and initial-state
// builders the QAOA solver calls, and the pass-throughs to the Dicke state module.
#include <algorithm>

#include "ostrapel.h"

namespace ostrapel {

using namespace nb::literals;

const char* const xy_mixer_doc = R"(Make a mixer builder that applies an XY mixer inside every domain.

A domain is a group of qubits whose number of ones is to stay fixed, such as the one-hot
group of a variable with several values.

Parameters
----------
domains : int, list or None
    An int d: d contiguous domains of equal size (d must divide the number of qubits). A
    list: the domains, each an iterable of positions into the qubit list given to the
    builder. None: every qubit its own domain.
mixer_type : str, optional
    "PXY" for ``parity_partition_xy_mixer``, "CXY" for ``complete_xy_mixer``. Default "PXY".

Return
------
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

Reference
---------
S. Hadfield, Z. Wang, B. O'Gorman, E. G. Rieffel, D. Venturelli and R. Biswas, "From the
Quantum Approximate Optimization Algorithm to a Quantum Alternating Operator Ansatz",
Algorithms 12, 34 (2019).

Examples
--------
>>> from vorededo_zaz.QAOA.ostrapel import xy_mixer
>>> mixer = xy_mixer(2)
>>> len(mixer([0, 1, 2, 3], 0.1)) // 8
2
)";

const char* const init_d_state_doc = R"(Make an initial-state builder: a W or Dicke state inside every domain.

Parameters
----------
domains : int, list or None
    As for ``xy_mixer``.
k : int, optional
    The number of ones per domain; 1 gives W states (``linear_w_state``), any other value
    Dicke states of weight k (``prepare_dicke_state``). Default 1.
compress : bool, optional
    Passed to the state builders: True for controlled gates, False for their
    decomposition. Default True.

Return
------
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
)";

const char* const prepare_dicke_state_doc = R"(Prepare the Dicke state of weight k on a list of qubits.

The circuit of ``welbrin.prepare_dicke_state(q_list, k, compress)``, unchanged.

Parameters
----------
q_list : QVec
    The qubits, all in state 0.
k : int
    The Hamming weight, 0 <= k <= len(q_list).
compress : bool, optional
    True for controlled gates, False for their decomposition. Default True.

Return
------
QCircuit
    The circuit preparing the Dicke state.
)";

const char* const linear_w_state_doc = R"(Prepare the W state on a linear chain of qubits.

The circuit of ``welbrin.linear_w_state(q_list, compress)``, unchanged.

Parameters
----------
q_list : QVec
    The qubits, all in state 0, in the order of the chain.
compress : bool, optional
    True for controlled gates, False for their decomposition. Default True.

Return
------
QCircuit
    The circuit preparing the W state.
)";

namespace {

// d contiguous domains of n / d positions each. The remainder is taken first, as the
// interpreter takes it (so d = 0 raises ZeroDivisionError), and an empty list gives a
// zero step, which range() refuses.
nb::list equal_domains(nb::handle count, Py_ssize_t n, const char* indivisible_message) {
  const nb::int_ qubits(n);
  if ((qubits % count).not_equal(nb::int_(0))) support::raise(PyExc_ValueError, indivisible_message);
  if (count < nb::int_(0)) support::raise(PyExc_ValueError, "The number of domains should be positive, got ", count);
  nb::int_ size(qubits / count);
  const Py_ssize_t width = as_size(size);
  nb::list domains;
  for (nb::handle start : support::builtin("range")(0, qubits, size)) {
    nb::list domain;
    for (Py_ssize_t p = as_size(start); p < std::min(as_size(start) + width, n); ++p) domain.append(p);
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
      nb::list single;
      single.append(p);
      singles.append(single);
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
    nb::object qubit = qlist[position];
    qubits.append(qubit);
  }
  return qubits;
}

nb::object mixer_circuit(support::Call& call) {
  nb::handle qlist = call[0], angle = call[1];
  nb::handle domains = call.captured(0), mixer_type = call.captured(1);
  const Py_ssize_t n = static_cast<Py_ssize_t>(nb::len(qlist));
  nb::object circuit = call.global("QCircuit")();
  for (nb::handle domain : split_domains(domains, n, "q_num should be divisible by domains")) {
    nb::list q_domain = domain_qubits(qlist, domain);
    if (mixer_type.equal(nb::str("PXY"))) {
      circuit << call.global("parity_partition_xy_mixer")(q_domain, angle);
    } else if (mixer_type.equal(nb::str("CXY"))) {
      circuit << call.global("complete_xy_mixer")(q_domain, angle);
    } else {
      support::raise(PyExc_ValueError, "mixer_type should be one of PXY or CXY");
    }
  }
  return circuit;
}

nb::object init_state_circuit(support::Call& call) {
  nb::handle qlist = call[0];
  nb::handle domains = call.captured(0), k = call.captured(1), compress = call.captured(2);
  const Py_ssize_t n = static_cast<Py_ssize_t>(nb::len(qlist));
  nb::object circuit = call.global("QCircuit")();
  const char* indivisible = "The number of qubits is not divisible by the number of domains.";
  for (nb::handle domain : split_domains(domains, n, indivisible)) {
    nb::list q_domain = domain_qubits(qlist, domain);
    if (k.equal(nb::int_(1))) {
      circuit << call.global("linear_w_state")(q_domain, compress);
    } else {
      circuit << call.global("prepare_dicke_state")(q_domain, k, compress);
    }
  }
  return circuit;
}

}  // namespace

// The closures keep references to the arguments, not copies: a domain list changed later
// is seen by later calls, and every check happens when the builder is called.
nb::object xy_mixer(support::Call& call) {
  return call.closure({.name = "mixer_circuit", .params = {{"qlist"}, {"angle"}}, .body = mixer_circuit},
                      nb::make_tuple(call[0], call[1]));
}

nb::object init_d_state(support::Call& call) {
  return call.closure({.name = "init_state_circuit", .params = {{"qlist"}}, .body = init_state_circuit},
                      nb::make_tuple(call[0], call[1], call[2]));
}

nb::object prepare_dicke_state(support::Call& call) {
  return call.global("welbrin").attr("prepare_dicke_state")(call[0], call[1], call[2]);
}

nb::object linear_w_state(support::Call& call) {
  return call.global("welbrin").attr("linear_w_state")(call[0], call[1]);
}

}  // namespace ostrapel
