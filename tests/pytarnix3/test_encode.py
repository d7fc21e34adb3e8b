"""Encode.amplitude_encode: the circuit prepares the given vector exactly, global phase
included, on any qubit order, and is an ordinary circuit."""
import numpy as np
import pytest

from pytarnix3.core import CPUQVM, Encode, H, QCircuit, QProg
from pytarnix3.quantum_info import StateVector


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


KINDS = ["real", "complex", "sparse real", "sparse complex"]
CASES = [(n, kind, seed) for n in range(1, 7) for kind in KINDS for seed in range(3)]


@pytest.mark.parametrize("n, kind, seed", CASES)
def test_random_vectors_are_prepared_exactly_on_shuffled_qubits(n, kind, seed):
    rng = np.random.default_rng(100 * n + seed)
    v = random_unit_vector(rng, n, "complex" in kind, "sparse" in kind)
    qlist = [int(q) for q in rng.permutation(n)]
    state = StateVector(n).evolve(encoded(qlist, v)).ndarray()
    np.testing.assert_allclose(state, placed(v, qlist, n), atol=1e-10)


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
def test_sparse_and_uniform_vectors_need_few_gates(v, gates):
    circuit = encoded([0, 1, 2, 3], v)
    assert len(circuit) == gates
    np.testing.assert_allclose(StateVector(4).evolve(circuit).ndarray(), v, atol=1e-12)


@pytest.mark.parametrize("n", range(1, 7))
def test_gate_count_stays_within_the_documented_bound(n):
    rng = np.random.default_rng(n)
    assert len(encoded(list(range(n)), random_unit_vector(rng, n, False))) <= 2 ** (n + 1) - 3
    assert len(encoded(list(range(n)), random_unit_vector(rng, n, True))) <= 2 ** (n + 2) - 5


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


def test_a_norm_within_the_tolerance_is_accepted():
    v = np.array([0.6, 0.8]) * (1 + 5e-9)
    np.testing.assert_allclose(StateVector(1).evolve(encoded([0], v)).ndarray(), [0.6, 0.8], atol=1e-8)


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
]


@pytest.mark.parametrize("qlist, v, message", INVALID)
def test_bad_vectors_and_qubit_lists_are_refused(qlist, v, message):
    with pytest.raises(ValueError) as e:
        Encode().amplitude_encode(qlist, v)
    assert str(e.value) == message


def test_a_refused_vector_leaves_the_previous_circuit():
    encode = Encode()
    encode.amplitude_encode([0], [0.0, 1.0])
    with pytest.raises(ValueError):
        encode.amplitude_encode([0], [1.0, 1.0])
    np.testing.assert_allclose(StateVector(1).evolve(encode.get_circuit()).ndarray(), [0, 1], atol=1e-15)
