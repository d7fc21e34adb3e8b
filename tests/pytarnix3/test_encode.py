"""Encode.amplitude_encode: the circuit prepares the given vector exactly, global phase
included, on any qubit order, and is an ordinary circuit. A run that starts a fresh
register with it writes the vector directly; gate by gate (the reference engine) the
circuit gives the same state."""
import array
import sys

import numpy as np
import pytest

from pytarnix3 import core
from pytarnix3.core import BARRIER, CPUQVM, Encode, H, I, QCircuit, QProg, X, measure
from pytarnix3.quantum_info import StateVector

from child_interpreter import address_sanitizer_is_loaded, run_script
from raising_numbers import (ERRORS, MESSAGE, RaisingAfter, complex_raising, exit_through, integer_raising,
                             no_match_as_without_conversions, raises_the_callers_error, real_raising)


def random_unit_vector(rng, n, complex_entries, sparse=False):
    """Normal entries; a sparse vector has whole blocks and single entries set to zero."""
    v = rng.normal(size=2**n)
    if complex_entries:
        v = v + 1j * rng.normal(size=2**n)
    if sparse:
        v[rng.random(2**n) < 0.5] = 0
        block = 2 ** rng.integers(0, n + 1)
        start = block * rng.integers(0, 2**n // block)
        v[start:start + block] = 0
        v[rng.integers(2**n)] = 1.0  # never all zero
    return v / np.linalg.norm(v)


def placed(v, qlist, n):
    """The n-qubit state sum_i v[i] |i>, bit k of i on qlist[k], other qubits 0."""
    out = np.zeros(2**n, dtype=complex)
    for i, a in enumerate(v):
        out[sum(((i >> k) & 1) << q for k, q in enumerate(qlist))] = a
    return out


def encoded(qlist, v):
    encode = Encode()
    encode.amplitude_encode(qlist, v)
    return encode.get_circuit()


@pytest.fixture(params=["direct write", "gate by gate"])
def road(request):
    """How a fresh register is set to an encoding: written directly, or by its gates."""
    core._set_reference_engine(request.param == "gate by gate")
    yield request.param
    core._set_reference_engine(False)


KINDS = ["real", "complex", "sparse real", "sparse complex"]
CASES = [(n, kind, seed) for n in range(1, 7) for kind in KINDS for seed in range(3)]


@pytest.mark.usefixtures("road")
@pytest.mark.parametrize("n, kind, seed", CASES)
def test_random_vectors_are_prepared_exactly_on_shuffled_qubits(n, kind, seed):
    rng = np.random.default_rng(100 * n + seed)
    v = random_unit_vector(rng, n, "complex" in kind, "sparse" in kind)
    qlist = [int(q) for q in rng.permutation(n)]
    state = StateVector(n).evolve(encoded(qlist, v)).ndarray()
    np.testing.assert_allclose(state, placed(v, qlist, n), atol=1e-10)


@pytest.mark.usefixtures("road")
@pytest.mark.parametrize("n, kind, seed", CASES)
def test_the_dagger_returns_the_state_to_zero(n, kind, seed):
    rng = np.random.default_rng(200 * n + seed)
    circuit = encoded([int(q) for q in rng.permutation(n)], random_unit_vector(rng, n, "complex" in kind,
                                                                               "sparse" in kind))
    state = StateVector(n).evolve(QCircuit() << circuit << circuit.dagger()).ndarray()
    np.testing.assert_allclose(state, np.eye(2**n)[0], atol=1e-10)


@pytest.mark.parametrize("v", [
    [1.0], [1], [1 + 0j], np.array([1.0]),
], ids=["float", "int", "complex", "array"])
def test_no_qubits_take_the_one_entry_vector_one(v):
    circuit = encoded([], v)
    assert len(circuit) == 0
    np.testing.assert_allclose(StateVector(0).evolve(circuit).ndarray(), [1.0], atol=0)


@pytest.mark.parametrize("v", [
    [0.6, 0.8j], np.array([0.6, 0.8j]), np.array([0.6, 0.8]), [0, 1], (0.6, -0.8),
    np.array([1, 0], dtype=np.int64), [np.float64(0.6), np.complex128(-0.8j)],
], ids=["list", "complex array", "float array", "ints", "tuple", "int array", "numpy scalars"])
def test_lists_and_arrays_of_real_or_complex_numbers_are_accepted(v):
    state = StateVector(1).evolve(encoded([0], v)).ndarray()
    np.testing.assert_allclose(state, np.asarray(v, dtype=complex), atol=1e-15)


@pytest.mark.usefixtures("road")
@pytest.mark.parametrize("qlist, n", [([4, 1, 2], 5), ([0, 3], 4), ([2], 3)])
def test_qubits_outside_the_list_stay_zero(qlist, n):
    v = random_unit_vector(np.random.default_rng(len(qlist)), len(qlist), True)
    state = StateVector(n).evolve(encoded(qlist, v)).ndarray()
    np.testing.assert_allclose(state, placed(v, qlist, n), atol=1e-10)


@pytest.mark.parametrize("kind", KINDS)
def test_a_controlled_encoding_keeps_the_global_phase(kind):
    # (|0>|0..0> + |1>|v>)/sqrt(2) holds the phase of v relative to |0..0>.
    v = random_unit_vector(np.random.default_rng(7), 3, "complex" in kind, "sparse" in kind)
    v = v * np.exp(2.1j) if "complex" in kind else -v
    circuit = QCircuit() << H(3) << encoded([2, 0, 1], v).control(3)
    expected = np.zeros(16, dtype=complex)
    expected[0] = 1 / np.sqrt(2)
    expected[8:] = placed(v, [2, 0, 1], 3)[:8] / np.sqrt(2)
    np.testing.assert_allclose(StateVector(4).evolve(circuit).ndarray(), expected, atol=1e-10)


@pytest.mark.parametrize("v, gates", [
    (np.eye(16)[11], 3),                    # one RY(pi) per set bit
    (-1j * np.eye(16)[11], 4),              # and one phase gate
    (np.full(16, 0.25), 4),                 # one RY(pi/2) per qubit
    (np.exp(0.3j) * np.full(16, 0.25), 6),  # and U1, RZ for the global phase
    (np.eye(16)[[0, 5]].sum(axis=0) / np.sqrt(2), 5),  # RY; RY on qubit 0 depending on qubit 2 only
], ids=["basis state", "phased basis state", "uniform", "phased uniform", "two entries"])
@pytest.mark.usefixtures("road")
def test_sparse_and_uniform_vectors_need_few_gates(v, gates):
    circuit = encoded([0, 1, 2, 3], v)
    assert len(circuit) == gates
    np.testing.assert_allclose(StateVector(4).evolve(circuit).ndarray(), v, atol=1e-12)


@pytest.mark.parametrize("n", range(1, 7))
def test_gate_count_stays_within_the_documented_bound(n):
    rng = np.random.default_rng(n)
    assert len(encoded(list(range(n)), random_unit_vector(rng, n, False))) <= 2 ** (n + 1) - 3
    assert len(encoded(list(range(n)), random_unit_vector(rng, n, True))) <= 2 ** (n + 2) - 5


@pytest.mark.usefixtures("road")
def test_the_circuit_runs_in_a_program():
    v = random_unit_vector(np.random.default_rng(3), 3, True)
    prog = QProg(3) << encoded([1, 2, 0], v)
    qvm = CPUQVM()
    qvm.run(prog, 1000)
    np.testing.assert_allclose(qvm.result().get_prob_list([1, 2, 0]), np.abs(v) ** 2, atol=1e-12)


def test_get_circuit_returns_a_copy_of_the_latest_encoding():
    encode = Encode()
    assert len(encode.get_circuit()) == 0
    encode.amplitude_encode([0], [0.0, 1.0])
    circuit = encode.get_circuit()
    circuit << H(0)
    np.testing.assert_allclose(StateVector(1).evolve(encode.get_circuit()).ndarray(), [0, 1], atol=1e-15)
    encode.amplitude_encode([0], [1.0, 0.0])
    np.testing.assert_allclose(StateVector(1).evolve(encode.get_circuit()).ndarray(), [1, 0], atol=1e-15)


@pytest.mark.usefixtures("road")
def test_a_norm_within_the_tolerance_is_accepted():
    v = np.array([0.6, 0.8]) * (1 + 5e-9)
    np.testing.assert_allclose(StateVector(1).evolve(encoded([0], v)).ndarray(), [0.6, 0.8], atol=1e-8)


def test_a_fresh_register_is_written_with_the_vector_itself():
    v = np.array([0.5, -0.5j, 0, 0.5, 0, 0, -0.5, 0])  # its norm is exactly 1
    circuit = encoded([2, 0, 1], v)
    np.testing.assert_array_equal(StateVector(3).evolve(circuit).ndarray(), placed(v, [2, 0, 1], 3))
    qvm = CPUQVM()
    qvm.run(QProg(3) << circuit, 1)
    assert qvm.result().get_prob_list([2, 0, 1]) == (v.real**2 + v.imag**2).tolist()


def test_a_large_vector_is_written_as_its_gates_prepare_it():
    n = 14
    rng = np.random.default_rng(14)
    circuit = encoded(list(range(n)), random_unit_vector(rng, n, True))
    direct = StateVector(n).evolve(circuit).ndarray()
    core._set_reference_engine(True)
    try:
        gate_by_gate = StateVector(n).evolve(circuit).ndarray()
    finally:
        core._set_reference_engine(False)
    np.testing.assert_allclose(direct, gate_by_gate, rtol=0, atol=1e-12)


QLIST = [2, 0, 3]  # qubit 1 of the 4-qubit register is left to other gates
V = random_unit_vector(np.random.default_rng(9), 3, True)
PLACED = placed(V, QLIST, 4)


def flipped(state, q):
    return state[np.arange(len(state)) ^ (1 << q)]


def hadamard_on(state, q):
    index = np.arange(len(state))
    low = state[index & ~(1 << q)]
    high = state[index | (1 << q)]
    return np.where((index >> q) & 1, low - high, low + high) / np.sqrt(2)


# (the program around the encoding, the state it prepares): written directly where the
# encoding leads (identities before it are nothing), by its gates elsewhere.
AROUND = {
    "alone": (lambda enc: QProg(4) << enc, PLACED),
    "after identities": (lambda enc: QProg(4) << I(0) << BARRIER([1, 2]) << enc << X(1), flipped(PLACED, 1)),
    "after a gate": (lambda enc: QProg(4) << X(1) << enc, flipped(PLACED, 1)),
    "inside a circuit, after a gate": (lambda enc: QProg(4) << (QCircuit() << H(1) << enc), hadamard_on(PLACED, 1)),
    "in a program appended to a program": (lambda enc: QProg(4) << (QProg() << enc) << H(1), hadamard_on(PLACED, 1)),
    "in a program appended after a gate": (lambda enc: QProg(4) << X(1) << (QProg(4) << enc), flipped(PLACED, 1)),
    "followed by its inverse": (lambda enc: QProg(4) << enc << enc.dagger(), np.eye(16)[0]),
    "controlled": (lambda enc: QProg(4) << X(1) << enc.control(1), flipped(PLACED, 1)),
}


@pytest.mark.usefixtures("road")
@pytest.mark.parametrize("around", AROUND)
def test_an_encoding_in_a_program_prepares_its_state_wherever_it_stands(around):
    make, expected = AROUND[around]
    prog = make(encoded(QLIST, V))
    qvm = CPUQVM()
    qvm.run(prog, 1)
    np.testing.assert_allclose(qvm.result().get_prob_list(), np.abs(expected) ** 2, atol=1e-12)
    measured = CPUQVM().full_amplitude_measure(prog << measure([0, 1, 2, 3], [0, 1, 2, 3]), 1)
    np.testing.assert_allclose(list(measured.values()), np.abs(expected) ** 2, atol=1e-12)


@pytest.mark.usefixtures("road")
def test_an_encoding_leading_a_circuit_keeps_its_phases_on_a_fresh_state():
    circuit = QCircuit() << BARRIER([0]) << encoded(QLIST, V) << H(1) << encoded(QLIST, V).dagger() << H(1)
    np.testing.assert_allclose(StateVector(4).evolve(circuit).ndarray(), np.eye(16)[0], atol=1e-12)


INVALID = [
    ([0], [1.0, 0.0, 0.0], "amplitude_encode: 1 qubit(s) take 2^1 amplitudes, got 3"),
    ([0, 1], [1.0, 0.0], "amplitude_encode: 2 qubit(s) take 2^2 amplitudes, got 2"),
    ([], [], "amplitude_encode: 0 qubit(s) take 2^0 amplitudes, got 0"),
    ([0], [1.0, 1.0], "amplitude_encode: the vector must have unit norm, its norm is 1.4142135623730951"),
    ([0], [0.0, 0.0], "amplitude_encode: the vector must have unit norm, its norm is 0"),
    ([0], [0.0, 1.5], "amplitude_encode: the vector must have unit norm, its norm is 1.5"),
    ([0], [0.0, 1 + 1.5e-8], "amplitude_encode: the vector must have unit norm, its norm is 1.000000015"),
    ([0], [np.nan, 1.0], "amplitude_encode: the vector must have unit norm, its norm is nan"),
    ([0], [np.inf, 0.0], "amplitude_encode: the vector must have unit norm, its norm is inf"),
    ([], [-1.0], "amplitude_encode: with no qubits the only amplitude must be 1, got (-1, 0)"),
    ([], [1j], "amplitude_encode: with no qubits the only amplitude must be 1, got (0, 1)"),
    ([1, 1], [1.0, 0.0, 0.0, 0.0], "amplitude_encode: qubit 1 is listed more than once"),
    ([0, -2], [1.0, 0.0, 0.0, 0.0], "amplitude_encode: qubit index must be non-negative, got -2"),
    ([0, 2**40], [1.0, 0.0, 0.0, 0.0], "amplitude_encode: qubit index must be at most 2147483647, got 1099511627776"),
]


@pytest.mark.parametrize("qlist, v, message", INVALID)
def test_bad_vectors_and_qubit_lists_are_refused(qlist, v, message):
    with pytest.raises(ValueError) as e:
        Encode().amplitude_encode(qlist, v)
    assert str(e.value) == message


# Arguments with an item whose own conversion raises: a qubit, an amplitude (which may be a
# complex, real or integer number), in a list, a list subclass or a tuple.
RAISING_ITEMS = {
    "qubit": (lambda x: Encode().amplitude_encode([0, x], [1, 0, 0, 0]), integer_raising),
    "complex amplitude": (lambda x: Encode().amplitude_encode([0], [1, x]), complex_raising),
    "real amplitude": (lambda x: Encode().amplitude_encode([0], [x, 1]), real_raising),
    "integer amplitude": (lambda x: Encode().amplitude_encode([0], [1j, x]), integer_raising),
    "amplitude of a list subclass": (lambda x: Encode().amplitude_encode([0], type("L", (list,), {})([1, x])),
                                     complex_raising),
    "amplitude of a tuple": (lambda x: Encode().amplitude_encode([0], (1, x)), complex_raising),
}


@ERRORS
@pytest.mark.parametrize("call, number", RAISING_ITEMS.values(), ids=RAISING_ITEMS)
def test_an_error_of_an_items_own_conversion_reaches_the_caller(call, number, error):
    raises_the_callers_error(call, number(error), error)


@pytest.mark.parametrize("call, number", RAISING_ITEMS.values(), ids=RAISING_ITEMS)
def test_a_type_error_of_an_items_own_conversion_makes_the_argument_no_match(call, number):
    no_match_as_without_conversions(call, number(TypeError))


# nanobind's TypeError where the arguments are two lists and one of them is no match.
NO_MATCH_FOR_TWO_LISTS = (
    "amplitude_encode(): incompatible function arguments. The following argument types are supported:\n"
    "    1. amplitude_encode(self, qlist: collections.abc.Sequence[int], v: collections.abc.Sequence[complex])"
    " -> None\n\n"
    "Invoked with types: pytarnix3.core.Encode, list, list")


def test_a_complex_conversion_returning_a_str_makes_the_amplitudes_no_match():
    amplitude = type("Amplitude", (), {"__complex__": lambda self: "1"})()
    with pytest.raises(TypeError) as e:
        Encode().amplitude_encode([0], [amplitude, 0])
    assert str(e.value) == NO_MATCH_FOR_TWO_LISTS


def test_an_amplitude_offering_no_conversion_is_of_the_wrong_type():
    with pytest.raises(TypeError) as e:
        Encode().amplitude_encode([0], [1, "0"])
    assert str(e.value) == NO_MATCH_FOR_TWO_LISTS


# Encodings of |1> on qubit 0 given one sequence argument, and the items that sequence holds.
SEQUENCE_ARGUMENTS = {
    "qubits": (lambda qubits: encoded(qubits, [0, 1]), [0]),
    "amplitudes": (lambda amplitudes: encoded([0], amplitudes), [0, 1]),
}


@pytest.mark.parametrize("error", [ValueError, KeyboardInterrupt])
@pytest.mark.parametrize("call, items", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
def test_an_error_of_a_sequences_item_access_reaches_the_caller(call, items, error):
    raises_the_callers_error(call, RaisingAfter(items, error), error)


@pytest.mark.parametrize("call, items", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
def test_an_index_error_of_the_item_access_ends_the_sequence(call, items):
    np.testing.assert_array_equal(StateVector(1).evolve(call(RaisingAfter(items, IndexError))).ndarray(), [0, 1])


@pytest.mark.parametrize("call, items", SEQUENCE_ARGUMENTS.values(), ids=SEQUENCE_ARGUMENTS)
def test_a_type_error_of_the_item_access_makes_the_sequence_no_match(call, items):
    no_match_as_without_conversions(call, RaisingAfter(items, TypeError))


@pytest.mark.parametrize("call", ["Encode().amplitude_encode([Exits()], [1, 0])",
                                  "Encode().amplitude_encode([0], [1, Exits()])"], ids=["qubit", "amplitude"])
def test_sys_exit_in_a_conversion_ends_the_interpreter_with_its_code(call):
    assert exit_through("from pytarnix3.core import Encode", call) == (7, "", "")


def test_a_refused_vector_leaves_the_previous_circuit():
    encode = Encode()
    encode.amplitude_encode([0], [0.0, 1.0])
    with pytest.raises(ValueError):
        encode.amplitude_encode([0], [1.0, 1.0])
    np.testing.assert_allclose(StateVector(1).evolve(encode.get_circuit()).ndarray(), [0, 1], atol=1e-15)


# ---- the unit norm at the precision of what is given ---------------------------------------------

COARSE = [np.float16, np.float32, np.complex64]


def epsilon_of(dtype):
    return float(np.finfo(dtype).eps)


@pytest.mark.parametrize("dtype", COARSE)
@pytest.mark.parametrize("n, seed", [(1, 0), (3, 1), (5, 2), (8, 3)])
def test_vectors_normalised_in_a_coarser_precision_are_encoded_normalised(dtype, n, seed):
    rng = np.random.default_rng(seed)
    v = rng.normal(size=2**n) + (1j * rng.normal(size=2**n) if dtype is np.complex64 else 0)
    v = v.astype(dtype)
    v = v / np.sqrt(np.sum(np.abs(v) ** 2))  # in the dtype's own arithmetic
    assert v.dtype == dtype
    exact = v.astype(np.complex128)
    exact /= np.linalg.norm(exact)
    state = StateVector(n).evolve(encoded(list(range(n)), v)).ndarray()
    np.testing.assert_allclose(state, exact, atol=1e-12)


@pytest.mark.parametrize("dtype", COARSE)
def test_a_few_units_of_the_dtype_pass_and_more_are_refused(dtype):
    """An amplitude of 1 + k epsilons: the norm of the vector is exactly that."""
    epsilon = epsilon_of(dtype)
    passing = np.array([0.0, 1 + 4 * epsilon], dtype=dtype)
    np.testing.assert_allclose(StateVector(1).evolve(encoded([0], passing)).ndarray(), [0, 1], atol=1e-15)
    with pytest.raises(ValueError) as caught:
        Encode().amplitude_encode([0], np.array([0.0, 1 + 5 * epsilon], dtype=dtype))
    assert str(caught.value) == f"amplitude_encode: the vector must have unit norm, its norm is {1 + 5 * epsilon!r}"


# Every kind of buffer that holds the dtype: the precision is the buffer's, not numpy's alone.
BUFFER_KINDS = [
    pytest.param(np.float16, np.asarray, id="float16 ndarray"),
    pytest.param(np.float16, memoryview, id="float16 memoryview"),
    pytest.param(np.float32, np.asarray, id="float32 ndarray"),
    pytest.param(np.float32, memoryview, id="float32 memoryview"),
    pytest.param(np.float32, lambda a: array.array("f", a.tolist()), id="float32 array.array"),
    pytest.param(np.complex64, np.asarray, id="complex64 ndarray"),
    pytest.param(np.complex64, memoryview, id="complex64 memoryview"),
]


@pytest.mark.parametrize("dtype, kind", BUFFER_KINDS)
def test_a_buffer_is_judged_at_the_precision_of_its_elements(dtype, kind):
    rng = np.random.default_rng(4)
    v = (rng.normal(size=8) + (1j * rng.normal(size=8) if dtype is np.complex64 else 0)).astype(dtype)
    v = v / np.sqrt(np.sum(np.abs(v) ** 2))  # in the dtype's own arithmetic
    exact = v.astype(np.complex128)
    assert abs(np.linalg.norm(exact) - 1) > 1e-8  # refused if it were judged as doubles
    state = StateVector(3).evolve(encoded([0, 1, 2], kind(v))).ndarray()
    np.testing.assert_allclose(state, exact / np.linalg.norm(exact), atol=1e-12)

    epsilon = epsilon_of(dtype)
    passing = kind(np.array([0, 1 + 4 * epsilon], dtype))
    np.testing.assert_allclose(StateVector(1).evolve(encoded([0], passing)).ndarray(), [0, 1], atol=1e-15)
    with pytest.raises(ValueError) as caught:
        Encode().amplitude_encode([0], kind(np.array([0, 1 + 5 * epsilon], dtype)))
    assert str(caught.value) == f"amplitude_encode: the vector must have unit norm, its norm is {1 + 5 * epsilon!r}"


def test_with_no_qubits_the_amplitude_is_1_at_the_precision_given():
    epsilon = epsilon_of(np.float32)
    for v in (np.array([1 + 4 * epsilon], np.float32), np.array([1 + 3j * epsilon], np.complex64)):
        assert len(encoded([], v)) == 0
    with pytest.raises(ValueError) as caught:
        Encode().amplitude_encode([], np.array([1 + 5j * epsilon], np.complex64))
    expected = f"amplitude_encode: with no qubits the only amplitude must be 1, got (1, {5 * epsilon!r})"
    assert str(caught.value) == expected
    with pytest.raises(ValueError) as caught:
        Encode().amplitude_encode([], [1 + 3j * epsilon])
    expected = f"amplitude_encode: with no qubits the only amplitude must be 1, got (1, {3 * epsilon!r})"
    assert str(caught.value) == expected


@pytest.mark.parametrize(
    "v",
    [
        [0.0, 1 + 4 * 2.0**-23],
        [np.float32(0.0), np.float32(1 + 4 * 2.0**-23)],  # a list: read as doubles
        np.array([0.0, 1 + 4 * 2.0**-23]),
        np.array([0.0, 1 + 4 * 2.0**-23], dtype=np.longdouble),
        memoryview(np.array([0.0, 1 + 4 * 2.0**-23])),
        array.array("d", [0.0, 1 + 4 * 2.0**-23]),
    ],
    ids=["floats", "list of float32", "float64", "longdouble", "float64 memoryview", "float64 array.array"],
)
def test_anything_else_is_judged_as_doubles(v):
    with pytest.raises(ValueError) as caught:
        Encode().amplitude_encode([0], v)
    assert str(caught.value) == f"amplitude_encode: the vector must have unit norm, its norm is {1 + 4 * 2.0**-23!r}"


@pytest.mark.parametrize("dtype", [*COARSE, np.float64])
def test_a_plainly_unnormalised_vector_is_refused_at_every_precision(dtype):
    v = (np.array([0.6, 0.8]) * 0.99).astype(dtype)
    with pytest.raises(ValueError) as caught:
        Encode().amplitude_encode([0], v)
    norm = float(np.linalg.norm(v.astype(np.complex128)))
    assert str(caught.value) == f"amplitude_encode: the vector must have unit norm, its norm is {norm!r}"


@pytest.mark.parametrize(
    "v, norm",
    [
        ([2.0**700, 2.0**700], repr(float(np.sqrt(2)) * 2.0**700)),  # the squares overflow
        ([3 * 2.0**600, 4 * 2.0**600], repr(5 * 2.0**600)),
        ([3 * 2.0**-600, 4 * 2.0**-600], repr(5 * 2.0**-600)),  # the squares underflow
        ([1e-320, 0.0], "1e-320"),
        ([complex(0, 3 * 2.0**600), 4 * 2.0**600], repr(5 * 2.0**600)),
        ([1.0, -np.nan], "nan"),
        (np.array([np.copysign(np.nan, -1), 0.0]), "nan"),  # the sign bit set, as numpy's inf / inf sets it
        ([np.inf, np.nan], "nan"),
        ([-np.inf, 1e300], "inf"),
    ],
)
def test_the_norm_in_the_message_is_the_vectors_own(v, norm):
    with pytest.raises(ValueError) as caught:
        Encode().amplitude_encode([0], v)
    assert str(caught.value) == f"amplitude_encode: the vector must have unit norm, its norm is {norm}"


# ---- arrays are read directly, to the same numbers -------------------------------------------------

def sequence_of(array):
    """The same numbers as a list of Python complex numbers: read one by one."""
    return [complex(x) for x in array.tolist()]


def message_of(qlist, v):
    with pytest.raises(ValueError) as caught:
        Encode().amplitude_encode(qlist, v)
    return str(caught.value)


# Unit vectors in every dtype, exactly: squares of 3/4, 1/2 and 1/4 add up to 1.
UNIT = np.array([0.75, -0.5, 0, 0.25, 0, -0.25, 0, 0.25])
UNIT_COMPLEX = np.array([0.75j, -0.5, 0, 0.25, 0, -0.25j, 0, 0.25])


@pytest.mark.parametrize(
    "array",
    [
        UNIT,
        UNIT.astype(np.float32),
        UNIT.astype(np.float16),
        UNIT_COMPLEX.astype(np.complex64),
        UNIT_COMPLEX,
        np.repeat(UNIT_COMPLEX, 2)[::2],  # strided
        UNIT[::-1],  # negative stride
        UNIT.astype(">f8"),  # another byte order: read one by one
    ],
    ids=["float64", "float32", "float16", "complex64", "complex128", "strided", "reversed", "big-endian"],
)
def test_an_array_is_encoded_as_its_elements_are(array):
    assert str(encoded([0, 1, 2], array)) == str(encoded([0, 1, 2], sequence_of(array.astype(np.complex128))))


@pytest.mark.parametrize(
    "array",
    [
        np.array([6e-8, -6e-8, 65504, np.inf, -np.inf, 1e-5, -0.0, 0.1], np.float16),
        np.array([6e-8, -6e-8, 1e-5, -0.0, 0.01, 6.1e-5, 0, 0], np.float16),  # subnormals, smallest normal
        np.array([65504, 0.5, 1, 2, 3, 4, 5, 6], np.float16),  # the largest
        np.array([np.nan, 1, 2, 3, 4, 5, 6, 7], np.float32),
        np.linspace(-1, 1, 8),
    ],
    ids=["infinities", "tiny halves", "large halves", "nan", "unnormalised"],
)
def test_an_unnormalised_array_has_the_norm_of_its_elements(array):
    """The message prints the norm to its last bit."""
    assert message_of([0, 1, 2], array) == message_of([0, 1, 2], sequence_of(array.astype(np.complex128)))


@pytest.mark.parametrize(
    "array, error, message",
    [
        (np.zeros((2, 2)), TypeError, None),
        (np.array(["a", "b"]), TypeError, None),
        (np.array([1, 0]), None, None),
        (np.array([1.0, 0.0], dtype=object), None, None),
    ],
    ids=["two dimensions", "strings", "integers", "objects"],
)
def test_other_arrays_are_converted_element_by_element(array, error, message):
    if error is None:
        assert len(encoded([0], array)) == 0
    else:
        with pytest.raises(error):
            Encode().amplitude_encode([0], array)


def amplitudes_whose_export_raises(error):
    """The amplitudes of |1> as a sequence whose buffer export raises `error`."""
    class Amplitudes:
        def __buffer__(self, flags):
            raise error(MESSAGE)

        def __len__(self):
            return 2

        def __getitem__(self, index):
            return [0, 1][index]
    return Amplitudes()


# An export refused with TypeError, ValueError or BufferError only says there is no buffer
# (numpy refuses some dtypes with a ValueError): the amplitudes are read as a sequence.
# Anything else the export raises reaches the caller.
@pytest.mark.parametrize("error", [TypeError, ValueError, BufferError])
def test_a_refused_buffer_export_reads_the_amplitudes_as_a_sequence(error):
    np.testing.assert_array_equal(
        StateVector(1).evolve(encoded([0], amplitudes_whose_export_raises(error))).ndarray(), [0, 1])


@pytest.mark.parametrize("error", [MemoryError, RecursionError, ZeroDivisionError, KeyboardInterrupt])
def test_any_other_error_of_the_buffer_export_reaches_the_caller(error):
    raises_the_callers_error(lambda v: encoded([0], v), amplitudes_whose_export_raises(error), error)


# In a fresh interpreter, 2^26 halves (128 MiB) made first, then an address space with room
# for 600 MiB more: too little for the 1 GiB of complex doubles they are read into. The array
# is resized in place afterwards, which numpy refuses while anything holds a reference to it
# (its buffer export among them), and encoded.
BUFFER_READ_BEYOND_THE_ADDRESS_SPACE = """
import resource
import sys
import numpy as np
from pytarnix3.core import Encode
from pytarnix3.quantum_info import StateVector
amplitudes = np.zeros(2**26, np.float16)
with open("/proc/self/status") as status:
    in_use = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
limit = in_use + 600 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
before = sys.getrefcount(amplitudes)
try:
    Encode().amplitude_encode(list(range(26)), amplitudes)
except MemoryError as e:
    print(f"MemoryError: {e}")
print("references gained:", sys.getrefcount(amplitudes) - before)
amplitudes.resize(2)
amplitudes[1] = 1
encode = Encode()
encode.amplitude_encode([0], amplitudes)
print(StateVector(1).evolve(encode.get_circuit()).ndarray().tolist())
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="limits the address space through /proc")
@pytest.mark.skipif(sys.platform.startswith("linux") and address_sanitizer_is_loaded(),
                    reason="AddressSanitizer's allocator, not the system's, serves an allocation beyond the "
                           "address-space limit")
def test_a_buffer_whose_values_do_not_fit_in_memory_is_given_back():
    assert run_script(BUFFER_READ_BEYOND_THE_ADDRESS_SPACE) == (
        0, "MemoryError: the 67108864 amplitudes read from the buffer could not be allocated: it needs 1.0 GiB\n"
        "references gained: 0\n[0j, (1+0j)]\n", "")
