"""Every gate, plain, inverted and controlled, against its matrix built with numpy."""
import sys

import numpy as np
import pytest

from pytarnix3.core import (BARRIER, CNOT, CR, CZ, RX, RY, RZ, SWAP, TOFFOLI, U1, U2, U3, H, I, QCircuit,
                            QGate, X, Y, Z)

from child_interpreter import run_script
from dense_reference import (CNOT_MATRIX, CZ_MATRIX, HADAMARD, PAULI, SWAP_MATRIX, TOFFOLI_MATRIX, embed,
                             phase, rotation, sdk_unitary, u2, u3)
from raising_numbers import (ERRORS, IndexReturnsStr, RaisingAfter, exit_through, integer_raising,
                             no_match_as_without_conversions, raises_the_callers_error, real_raising)

N = 5  # register of every gate test: gate qubits from GATE_QUBITS, controls from CONTROLS
GATE_QUBITS = [3, 0, 4]
CONTROLS = [1, 2]

# (constructor, angles, number of gate qubits, numpy matrix)
GATES = {
    "H": (H, (), 1, HADAMARD),
    "X": (X, (), 1, PAULI["X"]),
    "Y": (Y, (), 1, PAULI["Y"]),
    "Z": (Z, (), 1, PAULI["Z"]),
    "I": (I, (), 1, PAULI["I"]),
    "RX": (RX, (0.7,), 1, rotation("X", 0.7)),
    "RY": (RY, (-1.9,), 1, rotation("Y", -1.9)),
    "RZ": (RZ, (2.3,), 1, rotation("Z", 2.3)),
    "U1": (U1, (0.9,), 1, phase(0.9)),
    "U2": (U2, (0.4, 1.3), 1, u2(0.4, 1.3)),
    "U3": (U3, (0.5, 1.1, -0.8), 1, u3(0.5, 1.1, -0.8)),
    "CR": (CR, (0.6,), 2, np.diag([1, 1, 1, np.exp(0.6j)])),
    "CNOT": (CNOT, (), 2, CNOT_MATRIX),
    "CZ": (CZ, (), 2, CZ_MATRIX),
    "SWAP": (SWAP, (), 2, SWAP_MATRIX),
    "TOFFOLI": (TOFFOLI, (), 3, TOFFOLI_MATRIX),
}


def gate_and_matrix(name):
    make, angles, width, matrix = GATES[name]
    qubits = GATE_QUBITS[:width]
    return make(*qubits, *angles), matrix, qubits


# (how the gate is changed, its matrix from the gate's, the controls it ends up with)
VARIANTS = {
    "plain": (lambda g: g, lambda m: m, []),
    "dagger": (lambda g: g.dagger(), lambda m: m.conj().T, []),
    "one control": (lambda g: g.control(1), lambda m: m, [1]),
    "control list": (lambda g: g.control([2, 1]), lambda m: m, [1, 2]),
    "nested controls, then dagger": (lambda g: g.control([1]).control(2).dagger(), lambda m: m.conj().T, [1, 2]),
    "dagger twice under a control": (lambda g: g.dagger().control(2).dagger(), lambda m: m, [2]),
    "empty control list": (lambda g: g.control([]), lambda m: m, []),
}


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("name", GATES)
def test_gate_matches_its_matrix(name, variant):
    gate, matrix, qubits = gate_and_matrix(name)
    change, change_matrix, controls = VARIANTS[variant]
    expected = embed(N, change_matrix(matrix), qubits, controls)
    np.testing.assert_allclose(sdk_unitary(QCircuit() << change(gate), N), expected, atol=1e-12)


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("barrier", [BARRIER([3, 0, 4]), BARRIER(0), BARRIER([])], ids=["list", "one", "empty"])
def test_barrier_leaves_the_state_alone(barrier, variant):
    change = VARIANTS[variant][0]
    np.testing.assert_allclose(sdk_unitary(QCircuit() << change(barrier), N), np.eye(2**N), atol=0)


@pytest.mark.parametrize("gate, matrix", [
    (RX(0, 2 * np.pi), -np.eye(2)),
    (U2(0, 0, np.pi), HADAMARD),
    (U3(0, 0.8, 0.3, 0), u3(0.8, 0.3, 0)),
    (U1(0, np.pi), PAULI["Z"]),
    (RZ(0, np.pi / 2), np.diag([np.exp(-0.25j * np.pi), np.exp(0.25j * np.pi)])),
], ids=["RX(2pi) is -I", "U2(0, pi) is H", "U3 with lambda 0", "U1(pi) is Z", "RZ(pi/2)"])
def test_documented_identities(gate, matrix):
    np.testing.assert_allclose(sdk_unitary(QCircuit() << gate, 1), matrix, atol=1e-15)


def test_u3_with_lambda_zero_takes_zero_to_cos_and_phased_sin():
    theta, phi = 1.2, 0.7
    column = sdk_unitary(QCircuit() << U3(0, theta, phi, 0), 1)[:, 0]
    np.testing.assert_allclose(column, [np.cos(theta / 2), np.exp(1j * phi) * np.sin(theta / 2)], atol=1e-15)


def test_cr_multiplies_only_the_state_with_both_qubits_one():
    column = sdk_unitary(QCircuit() << CR(1, 0, 0.4), 2)
    np.testing.assert_allclose(column, np.diag([1, 1, 1, np.exp(0.4j)]), atol=1e-15)


@pytest.mark.parametrize("angle", [1, 1.0, np.float64(1.0), np.float32(1.0), np.int64(1), np.int32(1)],
                         ids=["int", "float", "float64", "float32", "int64", "int32"])
def test_angles_may_be_python_or_numpy_numbers(angle):
    np.testing.assert_allclose(sdk_unitary(QCircuit() << RY(0, angle), 1), rotation("Y", 1.0), atol=1e-15)


@pytest.mark.parametrize("qubit", [True, np.int64(1), np.int32(1)], ids=["bool", "int64", "int32"])
def test_a_qubit_may_be_a_bool_or_a_numpy_integer(qubit):
    np.testing.assert_allclose(sdk_unitary(QCircuit() << X(qubit), 2), embed(2, PAULI["X"], [1]), atol=0)


# An array's __index__ raises a TypeError, so the single-qubit overload passes it over and the
# list overload reads its items.
@pytest.mark.parametrize("make, text", [
    (lambda: BARRIER(np.arange(3)), "BARRIER q[0], q[1], q[2]"),
    (lambda: X(0).control(np.array([1, 2])), "X q[0] controlled by q[1], q[2]"),
    (lambda: SWAP(0, 1).control(np.array([4, 2], dtype=np.int32)), "SWAP q[0], q[1] controlled by q[4], q[2]"),
], ids=["BARRIER", "control", "int32 control"])
def test_a_numpy_integer_array_is_a_qubit_list(make, text):
    assert str(make()) == text


def test_a_two_dimensional_array_is_no_qubit_list():
    with pytest.raises(TypeError) as e:
        BARRIER(np.arange(4).reshape(2, 2))
    assert str(e.value) == (
        "BARRIER(): incompatible function arguments. The following argument types are supported:\n"
        "    1. BARRIER(qubit: int) -> pytarnix3.core.QGate\n"
        "    2. BARRIER(qubits: collections.abc.Sequence[int]) -> pytarnix3.core.QGate\n\nInvoked with types: ndarray")


@pytest.mark.parametrize("make", [lambda: H(0), lambda: RZ(1, 0.3), lambda: TOFFOLI(0, 1, 2),
                                  lambda: BARRIER([0, 1]), lambda: SWAP(0, 1).control(2),
                                  lambda: X(0).dagger()])
def test_every_gate_object_is_a_qgate(make):
    assert isinstance(make(), QGate)


def test_control_and_dagger_return_new_gates():
    gate = RX(0, 0.5)
    gate.control(1)
    gate.dagger()
    np.testing.assert_allclose(sdk_unitary(QCircuit() << gate, 2), embed(2, rotation("X", 0.5), [0]), atol=1e-15)


def test_the_largest_qubit_index_makes_a_gate():
    assert str(H(2**31 - 1)) == "H q[2147483647]"


def test_a_repeated_control_counts_once():
    gate = X(0).control([1, 1]).control(1)
    np.testing.assert_allclose(sdk_unitary(QCircuit() << gate, 2), embed(2, PAULI["X"], [0], [1]), atol=0)


INVALID = [
    (lambda: H(-1), ValueError, "H: qubit index must be non-negative, got -1"),
    (lambda: CNOT(0, -3), ValueError, "CNOT: qubit index must be non-negative, got -3"),
    (lambda: X(0).control(-2), ValueError, "X: qubit index must be non-negative, got -2"),
    (lambda: X(0).control([1, -2]), ValueError, "X: qubit index must be non-negative, got -2"),
    (lambda: BARRIER([0, -1]), ValueError, "BARRIER: qubit index must be non-negative, got -1"),
    (lambda: CNOT(1, 1), ValueError, "CNOT: a qubit appears more than once among the gate's qubits and controls"),
    (lambda: TOFFOLI(0, 1, 0), ValueError,
     "TOFFOLI: a qubit appears more than once among the gate's qubits and controls"),
    (lambda: X(0).control(0), ValueError, "X: control qubit 0 is one of the gate's own qubits"),
    (lambda: SWAP(0, 1).control([2, 1]), ValueError, "SWAP: control qubit 1 is one of the gate's own qubits"),
    # integers beyond what a C++ int holds are refused in the same words
    (lambda: H(2**31), ValueError, "H: qubit index must be at most 2147483647, got 2147483648"),
    (lambda: CNOT(0, -2**70), ValueError, "CNOT: qubit index must be non-negative, got -1180591620717411303424"),
    (lambda: U3(2**64, 0.1, 0.2, 0.3), ValueError, "U3: qubit index must be at most 2147483647, got 18446744073709551616"),
    (lambda: X(0).control(2**40), ValueError, "X: qubit index must be at most 2147483647, got 1099511627776"),
    (lambda: X(0).control([1, 2**63]), ValueError, "X: qubit index must be at most 2147483647, got 9223372036854775808"),
    (lambda: BARRIER([0, np.int64(-4)]), ValueError, "BARRIER: qubit index must be non-negative, got -4"),
    (lambda: H(1.5), TypeError,
     "H(): incompatible function arguments. The following argument types are supported:\n"
     "    1. H(qubit: int) -> pytarnix3.core.QGate\n\nInvoked with types: float"),
    (lambda: RX("0", 0.1), TypeError,
     "RX(): incompatible function arguments. The following argument types are supported:\n"
     "    1. RX(qubit: int, angle: float) -> pytarnix3.core.QGate\n\nInvoked with types: str, float"),
]


@pytest.mark.parametrize("make, error, message", INVALID)
def test_bad_qubits_are_refused_with_a_clear_message(make, error, message):
    with pytest.raises(error) as e:
        make()
    assert str(e.value) == message


# An integer with more digits than the interpreter turns into text (sys.get_int_max_str_digits())
# is named by its size in bits; a shorter one by its digits.
@pytest.mark.parametrize("make, message", [
    (lambda: H(2**100), "H: qubit index must be at most 2147483647, got 1267650600228229401496703205376"),
    (lambda: H(10**5000), "H: qubit index must be at most 2147483647, got an integer of 16610 bits"),
    (lambda: H(-10**5000), "H: qubit index must be non-negative, got a negative integer of 16610 bits"),
    (lambda: X(0).control([1, 10**5000]), "X: qubit index must be at most 2147483647, got an integer of 16610 bits"),
], ids=["101 bits", "5001 digits", "5001 digits, negative", "control list item"])
def test_a_qubit_too_long_for_decimal_text_is_named_by_its_bits(make, message):
    with pytest.raises(ValueError) as e:
        make()
    assert str(e.value) == message


@pytest.fixture
def digit_limit_640():
    """The interpreter's limit of digits in int-to-text conversion lowered to its least, 640."""
    limit = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(640)
    yield
    sys.set_int_max_str_digits(limit)


def test_the_digit_limit_in_force_at_the_call_decides(digit_limit_640):
    with pytest.raises(ValueError) as e:
        H(10**699)
    assert str(e.value) == "H: qubit index must be at most 2147483647, got an integer of 2323 bits"


# Calls of gates that convert their argument: (call, the number it is given). A qubit list is
# converted as a list (from a tuple of its items), a tuple as any other sequence.
NUMBER_ARGUMENTS = {
    "H qubit": (lambda x: H(x), integer_raising),
    "CNOT target": (lambda x: CNOT(0, x), integer_raising),
    "TOFFOLI second control": (lambda x: TOFFOLI(0, x, 2), integer_raising),
    "RX qubit": (lambda x: RX(x, 0.5), integer_raising),
    "RX angle": (lambda x: RX(0, x), real_raising),
    "RX angle through __index__": (lambda x: RX(0, x), integer_raising),
    "U2 lambda": (lambda x: U2(0, 0.1, x), real_raising),
    "U3 phi": (lambda x: U3(0, 0.1, x, 0.3), real_raising),
    "CR angle": (lambda x: CR(0, 1, x), real_raising),
    "BARRIER qubit": (lambda x: BARRIER(x), integer_raising),
    "BARRIER list item": (lambda x: BARRIER([0, x]), integer_raising),
    "BARRIER tuple item": (lambda x: BARRIER((0, x)), integer_raising),
    "control qubit": (lambda x: X(0).control(x), integer_raising),
    "control list item": (lambda x: X(0).control([1, x]), integer_raising),
}


@ERRORS
@pytest.mark.parametrize("call, number", NUMBER_ARGUMENTS.values(), ids=NUMBER_ARGUMENTS)
def test_an_error_of_the_arguments_own_conversion_reaches_the_caller(call, number, error):
    raises_the_callers_error(call, number(error), error)


@pytest.mark.parametrize("call, number", NUMBER_ARGUMENTS.values(), ids=NUMBER_ARGUMENTS)
def test_a_type_error_of_the_arguments_own_conversion_makes_it_no_match(call, number):
    no_match_as_without_conversions(call, number(TypeError))


# The interpreter's conversion raises a TypeError for a result of the wrong type: no match.
@pytest.mark.parametrize("call, message", [
    (lambda: H(IndexReturnsStr()),
     "H(): incompatible function arguments. The following argument types are supported:\n"
     "    1. H(qubit: int) -> pytarnix3.core.QGate\n\nInvoked with types: raising_numbers.IndexReturnsStr"),
    (lambda: BARRIER([IndexReturnsStr()]),
     "BARRIER(): incompatible function arguments. The following argument types are supported:\n"
     "    1. BARRIER(qubit: int) -> pytarnix3.core.QGate\n"
     "    2. BARRIER(qubits: collections.abc.Sequence[int]) -> pytarnix3.core.QGate\n\nInvoked with types: list"),
    (lambda: RX(0, type("Angle", (), {"__float__": lambda self: "0.5"})()),
     "RX(): incompatible function arguments. The following argument types are supported:\n"
     "    1. RX(qubit: int, angle: float) -> pytarnix3.core.QGate\n\nInvoked with types: int, test_gates.Angle"),
], ids=["qubit", "qubit list", "angle"])
def test_a_conversion_returning_a_str_makes_the_argument_no_match(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


@pytest.mark.parametrize("call, message", [
    (lambda: RX(0, object()),
     "RX(): incompatible function arguments. The following argument types are supported:\n"
     "    1. RX(qubit: int, angle: float) -> pytarnix3.core.QGate\n\nInvoked with types: int, object"),
    (lambda: BARRIER([0, "1"]),
     "BARRIER(): incompatible function arguments. The following argument types are supported:\n"
     "    1. BARRIER(qubit: int) -> pytarnix3.core.QGate\n"
     "    2. BARRIER(qubits: collections.abc.Sequence[int]) -> pytarnix3.core.QGate\n\nInvoked with types: list"),
], ids=["angle", "qubit list item"])
def test_an_argument_offering_no_conversion_is_of_the_wrong_type(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


@pytest.mark.parametrize("call", ["H(Exits())", "RX(0, Exits())", "BARRIER([0, Exits()])", "X(0).control([Exits()])"],
                         ids=["qubit", "angle", "qubit list", "control list"])
def test_sys_exit_in_a_conversion_ends_the_interpreter_with_its_code(call):
    assert exit_through("from pytarnix3.core import BARRIER, RX, H, X", call) == (7, "", "")


# Calls that take a qubit list: (call, the gate's text for the qubits 1 and 2).
SEQUENCE_ARGUMENTS = {
    "BARRIER": (lambda s: BARRIER(s), "BARRIER q[1], q[2]"),
    "control": (lambda s: X(0).control(s), "X q[0] controlled by q[1], q[2]"),
}


@pytest.mark.parametrize("call, text", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
def test_an_index_error_ends_a_qubit_sequence(call, text):
    assert str(call(RaisingAfter([1, 2], IndexError))) == text


# KeyboardInterrupt as Ctrl-C raises it while a slow __getitem__ runs.
@pytest.mark.parametrize("error", [ValueError, KeyboardInterrupt])
@pytest.mark.parametrize("call, text", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
def test_an_error_reading_a_qubit_sequence_reaches_the_caller(call, text, error):
    raises_the_callers_error(call, RaisingAfter([1], error), error)


@pytest.mark.parametrize("call, text", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
def test_a_type_error_reading_a_qubit_sequence_makes_it_no_match(call, text):
    no_match_as_without_conversions(call, RaisingAfter([1], TypeError))


# Once the digit limit is lifted, the interpreter writes an int of more than about 9000
# digits as text in Python code of its own (_pylong), while the qubit list is read: what
# that code does to the list (here, a wrapper that empties it) cannot crash the call.
HUGE_ITEM_WRITTEN_WHILE_ITS_LIST_IS_EMPTIED = """
import sys, _pylong
from pytarnix3.core import BARRIER
sys.set_int_max_str_digits(0)
qubits = [0, 1 << 200_000] + list(range(1, 200))
written = _pylong.int_to_decimal_string
def empty_the_list_first(n):
    qubits.clear()
    return written(n)
_pylong.int_to_decimal_string = empty_the_list_first
try:
    BARRIER(qubits)
except ValueError as e:
    print(str(e)[:60])
"""


def test_a_list_emptied_while_a_huge_qubit_is_written_as_text():
    assert run_script(HUGE_ITEM_WRITTEN_WHILE_ITS_LIST_IS_EMPTIED) == (
        0, "BARRIER: qubit index must be at most 2147483647, got 9980051\n", "")
