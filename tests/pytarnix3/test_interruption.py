"""Ctrl-C stops the simulator's long calls, and what they were given stays usable; a signal handler
that changes what a call reads meanwhile changes nothing under it."""
import pytest

from child_interpreter import layered_circuit
from interruption import reenters_during, stops_on_sigint


def setup_with_threads(threads, body):
    """A child's setup: the engine's thread count (read once, at its first parallel pass),
    the SDK's names, then `body`."""
    return f"""
import os
os.environ["OMP_NUM_THREADS"] = "{threads}"
from pytarnix3.core import CNOT, CPUQVM, H, QCircuit, QProg, RX, X, measure, set_random_seed
from pytarnix3.quantum_info import StateVector
{body}
"""


# 4000 layers of RX on every qubit and a CNOT ladder on 24 qubits: minutes of passes over
# a state processed in parallel (from 17 qubits on).
LONG_CIRCUIT = layered_circuit(24, 4000, name="layers") + """
n = 24
prog = QProg(n)
prog << layers
text_before = str(prog)
"""

# A program of the same size whose result is known: the kept state memory and the thread
# pool are reused by its run.
SAME_SIZE_CHECK = """
check = QProg(n)
check << H(0) << CNOT(0, n - 1)
qvm.run(check, 1)
print(qvm.result().get_prob_dict([0, n - 1]))
print(str(prog) == text_before)
"""

BELL_PAIR = {"00": 0.4999999999999999, "01": 0.0, "10": 0.0, "11": 0.4999999999999999}


@pytest.mark.parametrize("threads", ["1", "3"])
def test_a_long_run_stops_and_the_machine_runs_the_next_program(threads):
    printed = stops_on_sigint(setup_with_threads(threads, LONG_CIRCUIT + "qvm = CPUQVM()\n"),
                              "qvm.run(prog, 1)", SAME_SIZE_CHECK)
    assert printed == f"{BELL_PAIR}\nTrue\n"


# Every qubit measured in the middle of the program and flipped afterwards: each of the
# 2^16 outcomes is a branch of its own, simulated from the first measurement on.
MID_CIRCUIT_MEASUREMENTS = """
n = 16
prog = QProg(n)
for q in range(n):
    prog << H(q)
prog << measure(list(range(n)), list(range(n)))
for q in range(n):
    prog << X(q)
text_before = str(prog)
qvm = CPUQVM()
flipped = QProg(1)
flipped << X(0) << measure(0, 0)
"""


# The largest counts split the shots of a branch by draws of huge counts (which the library's
# draw took seconds over, between two interruption points).
@pytest.mark.parametrize("threads", ["1", "3"])
@pytest.mark.parametrize("shots", ["10**15", "2**58", "5 * 10**18"])
def test_a_huge_shot_count_stops_and_the_generator_is_free_again(threads, shots):
    printed = stops_on_sigint(setup_with_threads(threads, MID_CIRCUIT_MEASUREMENTS),
                              f"qvm.run(prog, {shots})",
                              "set_random_seed(1)\nqvm.run(flipped, 100)\nprint(qvm.result().get_counts())\n"
                              "print(str(prog) == text_before)")
    assert printed == "{'1': 100}\nTrue\n"


def test_exact_probabilities_of_many_branches_stop():
    printed = stops_on_sigint(setup_with_threads("3", MID_CIRCUIT_MEASUREMENTS),
                              "qvm.full_amplitude_measure(prog, 1)",
                              "print(qvm.full_amplitude_measure(flipped, 1))\nprint(str(prog) == text_before)")
    assert printed == "{'0': 0.0, '1': 1.0}\nTrue\n"


def test_evolving_a_state_stops_and_leaves_the_state_as_it_was():
    printed = stops_on_sigint(setup_with_threads("3", LONG_CIRCUIT + "state = StateVector(n)\n"),
                              "state.evolve(layers)",
                              "print(state.ndarray()[:2])\n"
                              "bell = QCircuit()\nbell << H(0) << CNOT(0, 1)\n"
                              "print(abs(state.evolve(bell).ndarray()[[0, 3]]) ** 2)")
    assert printed == "[1.+0.j 0.+0.j]\n[0.5 0.5]\n"


# 2^26 amplitudes whose phases follow no power of two: a minute and more of rotation angles
# and of gates.
LONG_ENCODING = """
import numpy as np
from pytarnix3.core import CPUQVM, Encode, QProg
n = 26
v = np.full(2 ** n, 2 ** (-n / 2), complex)
v[::3] *= 1j
encode = Encode()
"""

SMALL_ENCODING_CHECK = """
encode.amplitude_encode([0, 1], [0.6, 0, 0, 0.8])
prog = QProg(2)
prog << encode.get_circuit()
qvm = CPUQVM()
qvm.run(prog, 1)
print({k: round(p, 12) for k, p in qvm.result().get_prob_dict([0, 1]).items()})
"""


def test_encoding_a_large_vector_stops_and_the_encoder_encodes_the_next_one():
    printed = stops_on_sigint(LONG_ENCODING, "encode.amplitude_encode(list(range(n)), v)", SMALL_ENCODING_CHECK)
    assert printed == "{'00': 0.36, '01': 0.0, '10': 0.0, '11': 0.64}\n"


# An argument whose conversion runs until Ctrl-C stops it: the KeyboardInterrupt raised there
# reaches the caller as itself, whatever kind of number the call converts, and however it is
# passed (alone, as an item of a list, as a list that may be None).
SLOW_NUMBER = """
from pytarnix3.core import BARRIER, CPUQVM, Encode, QProg, RX
from pytarnix3.hamiltonian import PauliOperator
class Slow:
    def __index__(self):
        while True:
            pass
    __float__ = __complex__ = __index__
qvm = CPUQVM()
qvm.run(QProg(2), 1)
"""


@pytest.mark.parametrize("call", [
    "QProg(Slow())",
    "RX(0, Slow())",
    "BARRIER([0, Slow()])",
    "qvm.result().get_prob_list([Slow()])",
    "Encode().amplitude_encode([0], [Slow(), 0])",
    "PauliOperator({'Z0': Slow()})",
], ids=["program size", "angle", "qubit list", "read-out qubits", "amplitude", "coefficient"])
def test_a_conversion_stopped_by_ctrl_c_raises_keyboard_interrupt(call):
    assert stops_on_sigint(SLOW_NUMBER, call, "print(qvm.result().get_prob_list([1]))") == "[1.0, 0.0]\n"


# ---- a signal handler that changes what a call reads ---------------------------------------------

# 50000 gates: their text, controlled copy or inverse takes milliseconds. The handler
# appends the circuit (or program) to itself, so the call that it interrupts read half of
# what the object holds afterwards.
CIRCUIT_SETUP = """
from pytarnix3.core import H, QCircuit, QProg, draw_qprog
N = 50000
c = QCircuit()
for i in range(N):
    c << H(i % 20)
prog = QProg(30)
prog << c
"""


@pytest.mark.parametrize("call, args, reentry, size", [
    ("str", "(c,)", "c << c", "len(v.splitlines()) - 1"),
    ("QCircuit.control", "(c, [25])", "c << c", "len(v)"),
    ("QCircuit.dagger", "(c,)", "c << c", "len(v)"),
    ("draw_qprog", "(prog,)", "prog << prog", "len(v.splitlines()) - 1"),
], ids=["circuit text", "controlled circuit", "inverse circuit", "program text"])
def test_a_circuit_appended_to_itself_by_a_handler_is_read_as_it_was(call, args, reentry, size):
    reenters_during(CIRCUIT_SETUP, call, args, reentry, check=f"assert [{size} for v in outer] == [N, 2 * N]")


# Operators of many terms, all coefficients 1: the handler doubles `b` in place, so the call
# that it interrupts for the k-th time began with b0 * 2**k.
OPERATOR_SETUP = """
import operator
from pytarnix3.hamiltonian import PauliOperator
a = PauliOperator({f"Z{i} X{j}": 1.0 for i in range(40) for j in range(40, 60)})
b = PauliOperator({f"Y{i} Y{j} Y{k} X{m}": 1.0 for i in range(10) for j in range(10, 20) for k in range(20, 30)
                   for m in range(30, 64)})
b0 = b * 1
def b_at(k):
    return b0 * 2**k
"""


@pytest.mark.parametrize("call, args, expected", [
    ("operator.add", "(a, b)", "a + b_at(k)"),
    ("operator.sub", "(a, b)", "a - b_at(k)"),
    ("repr", "(b,)", "repr(b_at(k))"),
], ids=["sum", "difference", "repr"])
def test_an_operator_changed_in_place_by_a_handler_is_read_as_it_was(call, args, expected):
    reenters_during(OPERATOR_SETUP, call, args, "operator.iadd(b, b)",
                    check=f"assert outer == [{expected} for k in range(len(outer))]")


@pytest.mark.parametrize("call, sign", [("operator.iadd", 1), ("operator.isub", -1)], ids=["sum", "difference"])
def test_an_in_place_sum_whose_operand_a_handler_changes(call, sign):
    # Each call changes `total` by b as it was when the call began: every coefficient becomes
    # a sum of powers of 2.
    reenters_during(OPERATOR_SETUP + "total = PauliOperator({})\n", call, "(total, b)", "operator.iadd(b, b)",
                    check="assert all(v is total for v in outer) and len(total.terms()) == len(b.terms())\n"
                          f"assert all({sign} * t.coef().real >= 1 and t.coef().real.is_integer() for t in total.terms())")


def test_an_operator_made_from_a_dict_that_a_handler_refills():
    # The handler replaces every entry (and frees its key and value) while the dict is read;
    # a term's coefficient tells the key it was given with.
    reenters_during(
        "from pytarnix3.hamiltonian import PauliOperator\n"
        "def refill(d):\n"
        "    d.clear()\n"
        "    d.update((f'Z{i} X{j}', float(64 * i + j)) for i in range(60) for j in range(60) if i != j)\n"
        "    return len(d)\n"
        "def coefficient_of_key(t):\n"
        "    z, x = sorted(t.paulis(), key=lambda f: f.pauli_char(), reverse=True)\n"
        "    return 64 * z.qbit() + x.qbit()\n"
        "terms = {}\n"
        "refill(terms)\n",
        "PauliOperator", "(terms,)", "refill(terms)",
        check="assert all(t.coef() == coefficient_of_key(t) for v in outer for t in v.terms())", times=20)


# Lists whose items run Python code when converted (an __index__, a __complex__), where the
# handler runs: it empties the list, which frees its item array and the items, and fills it
# again. The call converts the items the list held when it began.
LIST_SETUP = """
from pytarnix3.core import BARRIER, Encode, H
class Qubit:
    def __init__(self, i):
        self.i = i
    def __index__(self):
        return self.i
class Amplitude:
    def __init__(self, a):
        self.a = a
    def __complex__(self):
        return self.a
def refill(items, make):
    made = make()
    items.clear()
    items.extend(made)
    return len(items)
def qubits(n):
    return [Qubit(i) for i in range(n)]
def amplitudes():
    return [Amplitude(complex(2 ** -7)) for _ in range(2 ** 14)]
barrier, controls, values = qubits(20000), qubits(3000)[1:], amplitudes()
def encoded(qlist, v):
    encode = Encode()
    encode.amplitude_encode(qlist, v)
    return str(encode.get_circuit())
"""


@pytest.mark.parametrize("call, args, reentry, check", [
    ("BARRIER", "(barrier,)", "refill(barrier, lambda: qubits(30000))",
     "[str(v).count('q[') for v in outer] == [20000, 30000]"),
    ("H(0).control", "(controls,)", "refill(controls, lambda: qubits(4000)[1:])",
     "[str(v).count('q[') - 1 for v in outer] == [2999, 3999]"),
    ("encoded", "(list(range(14)), values)", "refill(values, amplitudes)",
     "outer == [encoded(list(range(14)), amplitudes())] * 2"),
], ids=["qubit list", "control list", "amplitude list"])
def test_a_list_argument_that_a_handler_refills_while_it_is_converted(monkeypatch, call, args, reentry, check):
    # Freed memory is overwritten in the child, so that reading it crashes there.
    monkeypatch.setenv("PYTHONMALLOC", "debug")
    reenters_during(LIST_SETUP, call, args, reentry, check=f"assert {check}")
