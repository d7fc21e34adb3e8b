"""Circuits and programs: random circuits against a dense numpy reference, value semantics
of `<<`, control and dagger of whole circuits, subclasses, program registers, and numbers whose
own conversion fails."""
import numpy as np
import pytest

from pytarnix3.core import CNOT, CPUQVM, RX, H, QCircuit, QProg, X, measure
from pytarnix3.quantum_info import StateVector

from dense_reference import HADAMARD, PAULI, embed, random_circuit, sdk_unitary
from raising_numbers import (ERRORS, IndexReturnsStr, RaisingAfter, exit_through, integer_raising,
                             no_match_as_without_conversions, raises_the_callers_error)


def exact_state(prog):
    qvm = CPUQVM()
    qvm.run(prog, 1)
    return np.array(qvm.result().get_prob_list(prog.qubits()))


@pytest.mark.parametrize("n, seed", [(1, 1), (2, 2), (3, 3), (5, 4), (6, 5), (8, 6)])
def test_random_circuits_match_the_dense_reference(n, seed):
    circuit, matrix = random_circuit(np.random.default_rng(seed), n, 12 * n)
    np.testing.assert_allclose(sdk_unitary(circuit, n), matrix, atol=1e-10)


@pytest.mark.parametrize("n, seed", [(4, 7), (8, 8)])
def test_a_program_of_a_random_circuit_gives_the_reference_probabilities(n, seed):
    circuit, matrix = random_circuit(np.random.default_rng(seed), n, 10 * n)
    prog = QProg(n) << circuit
    np.testing.assert_allclose(exact_state(prog), np.abs(matrix[:, 0]) ** 2, atol=1e-10)


class TestValueSemantics:
    def test_a_circuit_appended_twice_acts_twice(self):
        circuit, matrix = random_circuit(np.random.default_rng(11), 4, 20)
        outer = QCircuit() << circuit << circuit
        np.testing.assert_allclose(sdk_unitary(outer, 4), matrix @ matrix, atol=1e-10)
        prog = QProg(4) << circuit << circuit
        np.testing.assert_allclose(exact_state(prog), np.abs((matrix @ matrix)[:, 0]) ** 2, atol=1e-10)

    def test_a_circuit_appended_to_itself_doubles(self):
        circuit, matrix = random_circuit(np.random.default_rng(12), 3, 10)
        circuit << circuit
        np.testing.assert_allclose(sdk_unitary(circuit, 3), matrix @ matrix, atol=1e-10)

    def test_changes_after_appending_do_not_reach_the_copy(self):
        circuit, matrix = random_circuit(np.random.default_rng(13), 4, 20)
        outer = QCircuit() << circuit
        prog = QProg(4) << circuit
        circuit << X(0) << H(3)
        np.testing.assert_allclose(sdk_unitary(outer, 4), matrix, atol=1e-10)
        np.testing.assert_allclose(exact_state(prog), np.abs(matrix[:, 0]) ** 2, atol=1e-10)

    def test_a_program_appended_to_itself_doubles(self):
        circuit, matrix = random_circuit(np.random.default_rng(14), 3, 10)
        prog = QProg(3) << circuit
        prog << prog
        np.testing.assert_allclose(exact_state(prog), np.abs((matrix @ matrix)[:, 0]) ** 2, atol=1e-10)

    def test_a_program_appended_to_a_program_is_copied(self):
        inner = QProg(2) << X(1)
        outer = QProg() << inner
        inner << X(1)
        assert exact_state(outer).tolist() == [0.0, 0.0, 1.0, 0.0]

    @pytest.mark.parametrize("target", [QCircuit(), QProg(), QProg(3)], ids=["circuit", "program", "sized program"])
    def test_append_returns_the_target_itself(self, target):
        assert (target << H(0) << QCircuit()) is target


class TestWholeCircuits:
    def test_dagger_inverts(self):
        circuit, matrix = random_circuit(np.random.default_rng(21), 4, 25)
        np.testing.assert_allclose(sdk_unitary(circuit.dagger(), 4), matrix.conj().T, atol=1e-10)

    @pytest.mark.parametrize("control", [lambda c: c.control(4), lambda c: c.control([4]),
                                         lambda c: c.control([]).control(4).control([4])],
                             ids=["int", "list", "accumulated"])
    def test_control_acts_only_where_the_control_is_one(self, control):
        circuit, matrix = random_circuit(np.random.default_rng(22), 4, 25)
        expected = embed(5, matrix, [0, 1, 2, 3], [4])
        np.testing.assert_allclose(sdk_unitary(control(circuit), 5), expected, atol=1e-10)

    def test_control_and_dagger_nest(self):
        circuit, matrix = random_circuit(np.random.default_rng(23), 3, 20)
        changed = circuit.control(3).dagger().control([4])
        expected = embed(5, matrix.conj().T, [0, 1, 2], [3, 4])
        np.testing.assert_allclose(sdk_unitary(changed, 5), expected, atol=1e-10)

    def test_control_and_dagger_leave_the_circuit_unchanged(self):
        circuit, matrix = random_circuit(np.random.default_rng(24), 3, 10)
        circuit.control(3)
        circuit.dagger()
        np.testing.assert_allclose(sdk_unitary(circuit, 3), matrix, atol=1e-10)

    def test_an_empty_control_list_adds_nothing(self):
        circuit, matrix = random_circuit(np.random.default_rng(25), 3, 10)
        np.testing.assert_allclose(sdk_unitary(circuit.control([]), 3), matrix, atol=1e-10)

    def test_controlling_a_circuit_by_one_of_its_qubits_is_refused(self):
        with pytest.raises(ValueError) as e:
            (QCircuit() << H(0) << CNOT(1, 2)).control(2)
        assert str(e.value) == "CNOT: control qubit 2 is one of the gate's own qubits"


class HadamardLayer(QCircuit):
    """A subclass that builds its gates in __init__, as users write them."""

    def __init__(self, qubits):
        super().__init__()
        for q in qubits:
            self << H(q)


class ForgetsBaseInit(QCircuit):
    def __init__(self):
        self << H(0)


class TestSubclass:
    def test_runs_like_any_circuit(self):
        layer = HadamardLayer([0, 2])
        prog = QProg(3) << layer
        np.testing.assert_allclose(exact_state(prog), [0.25, 0.25, 0, 0, 0.25, 0.25, 0, 0], atol=1e-15)
        expected = embed(3, np.kron(HADAMARD, HADAMARD), [0, 2])
        np.testing.assert_allclose(sdk_unitary(QCircuit() << layer, 3), expected, atol=1e-15)
        np.testing.assert_allclose(StateVector(3).evolve(layer).ndarray(), expected[:, 0], atol=1e-15)

    def test_keeps_its_identity_through_append_and_offers_control_and_dagger(self):
        layer = HadamardLayer([0])
        assert (layer << X(1)) is layer
        assert isinstance(layer, HadamardLayer)
        expected = embed(3, np.kron(PAULI["X"], HADAMARD).conj().T, [0, 1], [2])
        np.testing.assert_allclose(sdk_unitary(layer.dagger().control(2), 3), expected, atol=1e-15)

    def test_without_the_base_init_appending_is_refused_clearly(self):
        with pytest.raises(TypeError) as e:
            ForgetsBaseInit()
        assert str(e.value) == "ForgetsBaseInit.__init__() must call the base class __init__() before appending"


class TestProgramRegister:
    def test_qubits_and_cbits_are_new_plain_lists_of_int(self):
        prog = QProg(3)
        qubits, cbits = prog.qubits(), prog.cbits()
        assert (qubits, cbits) == ([0, 1, 2], [0, 1, 2])
        assert type(qubits) is list and all(type(q) is int for q in qubits + cbits)
        qubits.append(7)
        assert prog.qubits() == [0, 1, 2] and prog.qubits() is not prog.qubits()

    def test_an_unsized_program_grows_to_the_highest_qubit_and_cbit(self):
        prog = QProg()
        assert (prog.qubits(), prog.cbits()) == ([], [])
        prog << CNOT(0, 3)
        assert prog.qubits() == [0, 1, 2, 3]
        prog << RX(1, 0.5).control(5)
        prog << measure(2, 6)
        assert (prog.qubits(), prog.cbits()) == ([0, 1, 2, 3, 4, 5], [0, 1, 2, 3, 4, 5, 6])

    def test_a_sized_program_keeps_its_size_for_lower_qubits(self):
        prog = QProg(4) << H(1) << measure(0, 0)
        assert (prog.qubits(), prog.cbits()) == ([0, 1, 2, 3], [0, 1, 2, 3])

    @pytest.mark.parametrize("n, needed", [(40, "16 TiB"), (62, "64 EiB"), (100, "2^104 bytes")])
    def test_a_register_too_large_for_memory_is_refused_before_allocating(self, n, needed, machine_memory):
        with pytest.raises(MemoryError) as e:
            QProg(n)
        assert str(e.value) == f"a state of {n} qubits does not fit in memory: it needs {needed}, " \
                               f"this machine has {machine_memory}"

    @pytest.mark.parametrize("grow", [lambda p: p << H(99), lambda p: p << (QCircuit() << H(0) << H(99)),
                                      lambda p: p << measure(99, 0), lambda p: p << measure([0, 99], [0, 1])],
                             ids=["gate", "circuit", "measure", "measure list"])
    def test_growing_beyond_memory_is_refused_and_leaves_the_program_unchanged(self, grow, machine_memory):
        prog = QProg() << H(0)
        with pytest.raises(MemoryError) as e:
            grow(prog)
        assert str(e.value) == f"a state of 100 qubits does not fit in memory: it needs 2^104 bytes, " \
                               f"this machine has {machine_memory}"
        assert prog.qubits() == [0] and str(prog) == "QProg: 1 qubit(s), 0 classical bit(s)\n  H q[0]\n"

    def test_a_classical_bit_index_beyond_a_record_is_refused(self):
        with pytest.raises(ValueError) as e:
            measure(0, 2**31 - 1)
        assert str(e.value) == "measure: classical bit index must be at most 61, got 2147483647"

    def test_the_largest_classical_bit_index_is_measured_into(self):
        prog = QProg() << X(0) << measure(0, 61)
        assert prog.cbits() == list(range(62))
        qvm = CPUQVM()
        qvm.run(prog, 3)
        assert qvm.result().get_counts() == {"1": 3}



# Calls that convert an integer argument (a register size, qubits and classical bits).
INTEGER_ARGUMENTS = {
    "QProg size": lambda x: QProg(x),
    "measure qubit": lambda x: measure(x, 0),
    "measure cbit": lambda x: measure(0, x),
    "measure qubit list item": lambda x: measure([0, x], [0, 1]),
    "measure cbit list item": lambda x: measure([0, 1], [x, 1]),
    "circuit control": lambda x: QCircuit().control(x),
    "circuit control list item": lambda x: QCircuit().control([1, x]),
    "gate appended to a program": lambda x: QProg(2) << H(x),
}


class TestNumberArguments:
    @ERRORS
    @pytest.mark.parametrize("call", INTEGER_ARGUMENTS.values(), ids=INTEGER_ARGUMENTS)
    def test_an_error_of_the_arguments_own_conversion_reaches_the_caller(self, call, error):
        raises_the_callers_error(call, integer_raising(error), error)

    @pytest.mark.parametrize("call", INTEGER_ARGUMENTS.values(), ids=INTEGER_ARGUMENTS)
    def test_a_type_error_of_the_arguments_own_conversion_makes_it_no_match(self, call):
        no_match_as_without_conversions(call, integer_raising(TypeError))

    def test_a_size_whose_index_returns_a_str_is_no_match(self):
        with pytest.raises(TypeError) as e:
            QProg(IndexReturnsStr())
        assert str(e.value) == (
            "__init__(): incompatible function arguments. The following argument types are supported:\n"
            "    1. __init__(self) -> None\n"
            "    2. __init__(self, qubit_num: int) -> None\n\n"
            "Invoked with types: pytarnix3.core.QProg, raising_numbers.IndexReturnsStr")

    def test_a_size_offering_no_conversion_is_of_the_wrong_type(self):
        with pytest.raises(TypeError) as e:
            QProg("2")
        assert str(e.value) == (
            "__init__(): incompatible function arguments. The following argument types are supported:\n"
            "    1. __init__(self) -> None\n"
            "    2. __init__(self, qubit_num: int) -> None\n\n"
            "Invoked with types: pytarnix3.core.QProg, str")

    @pytest.mark.parametrize("call", ["range(Exits())", "QProg(Exits())", "measure([0, Exits()], [0, 1])"],
                             ids=["the interpreter's own range", "program size", "measure list"])
    def test_sys_exit_in_a_conversion_ends_the_interpreter_with_its_code(self, call):
        assert exit_through("from pytarnix3.core import QProg, measure", call) == (7, "", "")

    # An integer with more digits than the interpreter turns into text is named by its size in bits.
    @pytest.mark.parametrize("call, message", [
        (lambda: QProg(10**5000),
         "QProg: the number of qubits must be at most 2147483647, got an integer of 16610 bits"),
        (lambda: QProg(-10**5000),
         "QProg: the number of qubits must be non-negative, got a negative integer of 16610 bits"),
        (lambda: measure(0, 10**5000), "measure: classical bit index must be at most 61, got an integer of 16610 bits"),
        (lambda: measure([0, 1], [0, -10**5000]),
         "measure: classical bit index must be non-negative, got a negative integer of 16610 bits"),
    ], ids=["size", "negative size", "cbit", "cbit list item"])
    def test_an_integer_too_long_for_decimal_text_is_named_by_its_bits(self, call, message):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == message


class TestNumpyArrays:
    """An array's __index__ raises a TypeError, so the overload of one qubit passes it over and the
    list overload reads its items."""

    @pytest.mark.parametrize("make, text", [
        (lambda: (QCircuit() << H(0) << CNOT(0, 2)).control(np.array([1])),
         "QCircuit: 2 gate(s)\n  H q[0] controlled by q[1]\n  CNOT q[0], q[2] controlled by q[1]\n"),
        (lambda: measure(np.array([0, 1]), np.array([1, 0])), "MEASURE q[0] -> c[1]\nMEASURE q[1] -> c[0]\n"),
        (lambda: QProg() << measure(np.arange(2, dtype=np.int32), [3, 0]),
         "QProg: 2 qubit(s), 4 classical bit(s)\n  MEASURE q[0] -> c[3]\n  MEASURE q[1] -> c[0]\n"),
    ], ids=["circuit control", "measure", "measure in a program"])
    def test_an_integer_array_is_a_list_of_qubits_or_bits(self, make, text):
        assert str(make()) == text

    def test_a_two_dimensional_array_is_no_list_of_qubits(self):
        with pytest.raises(TypeError) as e:
            measure(np.arange(4).reshape(2, 2), [0, 1])
        assert str(e.value) == (
            "measure(): incompatible function arguments. The following argument types are supported:\n"
            "    1. measure(qubit: int, cbit: int) -> pytarnix3.core.QMeasure\n"
            "    2. measure(qubits: collections.abc.Sequence[int], cbits: collections.abc.Sequence[int])"
            " -> pytarnix3.core.QMeasure\n\n"
            "Invoked with types: ndarray, list")


# Calls that take a list of qubits or bits: (call, the text of its result for the items 1 and 2).
SEQUENCE_ARGUMENTS = {
    "measure qubits": (lambda s: measure(s, [0, 1]), "MEASURE q[1] -> c[0]\nMEASURE q[2] -> c[1]\n"),
    "measure cbits": (lambda s: measure([0, 1], s), "MEASURE q[0] -> c[1]\nMEASURE q[1] -> c[2]\n"),
    "circuit control": (lambda s: (QCircuit() << H(0)).control(s),
                        "QCircuit: 1 gate(s)\n  H q[0] controlled by q[1], q[2]\n"),
}


class TestSequenceArguments:
    @pytest.mark.parametrize("call, text", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
    def test_an_index_error_ends_the_sequence(self, call, text):
        assert str(call(RaisingAfter([1, 2], IndexError))) == text

    # KeyboardInterrupt as Ctrl-C raises it while a slow __getitem__ runs.
    @pytest.mark.parametrize("error", [ValueError, KeyboardInterrupt])
    @pytest.mark.parametrize("call, text", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
    def test_an_error_reading_the_sequence_reaches_the_caller(self, call, text, error):
        raises_the_callers_error(call, RaisingAfter([1], error), error)

    @pytest.mark.parametrize("call, text", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
    def test_a_type_error_reading_the_sequence_makes_it_no_match(self, call, text):
        no_match_as_without_conversions(call, RaisingAfter([1], TypeError))
