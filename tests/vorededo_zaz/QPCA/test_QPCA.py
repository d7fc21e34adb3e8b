"""Tests of the quantum principal component analysis `vorededo_zaz.QPCA.QPCA`: its fixed
circuits gate for gate and against dense simulation, the simulator wrapper and program
helpers, and `qpca` on data whose answer is known in closed form."""
import doctest
import inspect
import math
import sys
import types
from math import pi

import numpy as np
import pytest

import pytarnix3.core as core
from interruption import stops_on_sigint
from pytarnix3.core import CNOT, CR, H, QCircuit, QProg, RY, RZ, SWAP, TOFFOLI, U1, U3, X, Y, measure
from pytarnix3.quantum_info import StateVector
from vorededo_zaz import plugin
from vorededo_zaz.QPCA import QPCA
from vorededo_zaz.QPCA.QPCA import (
    _cnot_cir,
    _init_cir,
    _measure_cir,
    _phase_estimation_cir,
    _phase_estimation_reverse_cir,
    _preprocessing,
    _QMachine,
    _transition_cir,
    _transition_reverse_cir,
    qpca,
)

# The six samples worked through by hand: column means 1/3 and 5/6, scatter matrix
# [[58/3, 34/3], [34/3, 113/6]], eigenvalues about 30.42 and 7.75.
SIX_SAMPLES = np.array([(-1, 2), (-2, -1), (-1, -2), (1, 3), (2, 1), (3, 2)])

# Data whose scatter matrix is 4 times the identity: two equal eigenvalues.
EQUAL_EIGENVALUES = np.array([(1.0, 1.0), (1.0, -1.0), (-1.0, 1.0), (-1.0, -1.0)])


def circuit_of(*gates):
    circuit = QCircuit()
    for gate in gates:
        circuit << gate
    return circuit


def assert_same_gates(actual, expected):
    """Gate for gate: names, qubits, controls and angles, as the text form writes them."""
    assert str(actual) == str(expected)


def state_after(circuit, n, ones=()):
    """The state of n qubits after X on `ones` and then `circuit`, from all zeros."""
    return StateVector(n).evolve(circuit_of(*(X(q) for q in ones), circuit)).ndarray()


def entangled_state(n, seed=7):
    """A circuit preparing a generic entangled state of n qubits: random rotations around a
    CNOT chain."""
    angles = np.random.default_rng(seed).uniform(0, 2 * pi, size=(2, n, 2))
    circuit = QCircuit()
    for layer in angles:
        for q, (theta, phi) in enumerate(layer):
            circuit << RY(q, theta) << RZ(q, phi)
        for q in range(n - 1):
            circuit << CNOT(q, q + 1)
    return circuit


def basis(n, ones):
    v = np.zeros(2**n, dtype=complex)
    v[sum(1 << q for q in ones)] = 1
    return v


def centred(x):
    x = np.asarray(x, dtype=float)
    return x - x.mean(axis=0)


# ---- module frame ------------------------------------------------------------------------

OWN_IMPORTS = ["CPUQVM", "QCircuit", "QProg", "TOFFOLI", "SWAP", "CNOT", "U1", "U3", "CR", "I", "H", "X",
               "Y", "measure", "np", "math", "sys"]
DEFINITIONS = ["_QMachine", "_init_cir", "_phase_estimation_cir", "_transition_cir", "_cnot_cir",
               "_transition_reverse_cir", "_phase_estimation_reverse_cir", "_measure_cir",
               "_preprocessing", "qpca"]


def test_module_binds_its_imports_the_toolkit_and_its_definitions_in_order():
    toolkit = [name for name in vars(plugin) if not name.startswith("_") and name not in OWN_IMPORTS]
    assert [name for name in vars(QPCA) if not name.startswith("__")] == OWN_IMPORTS + toolkit + DEFINITIONS
    for name in OWN_IMPORTS[:14]:
        assert getattr(QPCA, name) is getattr(core, name)
    assert (QPCA.np, QPCA.math, QPCA.sys) == (np, math, sys)
    for name in toolkit:
        assert getattr(QPCA, name) is getattr(plugin, name)


@pytest.mark.parametrize("function, signature", [
    (_init_cir, "(qm, state_vector, n=2)"),
    (_phase_estimation_cir, "(q_list, m, tao, n=2)"),
    (_transition_cir, "(q_list, n=2)"),
    (_cnot_cir, "(q_list)"),
    (_transition_reverse_cir, "(q_list, n=2)"),
    (_phase_estimation_reverse_cir, "(q_list, m, tao, n=2)"),
    (_measure_cir, "(prog, q_list, c_list)"),
    (_preprocessing, "(x)"),
    (qpca, "(sample_A, k)"),
    (_QMachine.__init__, "(self, q_bit_count, c_bit_count)"),
    (_QMachine.__del__, "(self)"),
])
def test_functions_have_their_python_signatures(function, signature):
    assert str(inspect.signature(function)) == signature
    assert function.__module__ == "vorededo_zaz.QPCA.QPCA"


# ---- phase-estimation circuits -------------------------------------------------------------

OPENING = [H(1), H(2)]
INVERSE_FOURIER = [SWAP(1, 2), H(2), CR(1, 2, -pi / 2), H(1)]
FOURIER = [H(1), U1(2, pi / 2).control(1), H(2), SWAP(1, 2)]
CLOSING = [H(1), H(2)]
CONTROLLED_U3 = U3(3, -pi / 2, -pi / 2, pi / 2).control(2)
CONTROLLED_U3_INVERSE = U3(3, -pi / 2, pi / 2, -pi / 2).control(2)
BELOW_BOTH = [U1(2, 5 * pi / 4), CNOT(1, 3), U1(1, pi)]
BELOW_BOTH_INVERSE = [U1(1, -pi), CNOT(1, 3), U1(2, -5 * pi / 4)]
MIDDLE = [U1(2, 3 * pi / 4), CNOT(1, 3)]
MIDDLE_INVERSE = [CNOT(1, 3), U1(2, -3 * pi / 4)]

FOUR_FEATURE_FORWARD = [
    X(3), CR(3, 4, pi / 4), CNOT(2, 3), CR(3, 4, -pi / 4), CNOT(2, 3), CR(2, 4, pi / 4), X(3),
    Y(4).control(3), CNOT(3, 4), CNOT(2, 3), CNOT(3, 4), Y(4).control(3), CNOT(2, 3), Y(4).control(2),
    CNOT(2, 4), CR(3, 4, pi / 4), CNOT(2, 3), CR(3, 4, -pi / 4), CNOT(2, 3), CR(2, 4, pi / 4),
    Y(3).control(1), CNOT(1, 3), CNOT(4, 1), CNOT(1, 3), Y(3).control(1), CNOT(4, 1), Y(3).control(4),
    CNOT(4, 3),
]
FOUR_FEATURE_REVERSE = [
    CNOT(4, 3), Y(3).control(4), CNOT(4, 1), Y(3).control(1), CNOT(1, 3), CNOT(4, 1), CNOT(1, 3),
    Y(3).control(1), CR(2, 4, -pi / 4), CNOT(2, 3), CR(3, 4, pi / 4), CNOT(2, 3), CR(3, 4, -pi / 4),
    CNOT(2, 4), Y(4).control(2), CNOT(2, 3), Y(4).control(3), CNOT(3, 4), CNOT(2, 3), CNOT(3, 4),
    Y(4).control(3), X(3), CR(2, 4, -pi / 4), CNOT(2, 3), CR(3, 4, pi / 4), CNOT(2, 3), CR(3, 4, -pi / 4),
    X(3),
]

# (m, tao, n) -> (block of the forward circuit, block of the reverse circuit)
PHASE_ESTIMATION_CASES = [
    pytest.param([1.0, 3.0], 0.0, 2, [CONTROLLED_U3, *BELOW_BOTH], [*BELOW_BOTH_INVERSE, CONTROLLED_U3_INVERSE],
                 id="below-both"),
    pytest.param([1.0, 3.0], 1.0, 2, [CONTROLLED_U3, *MIDDLE], [*MIDDLE_INVERSE, CONTROLLED_U3_INVERSE],
                 id="at-smallest"),
    pytest.param(np.array([3.0, 1.0]), 2.0, 2, [CONTROLLED_U3, *MIDDLE], [*MIDDLE_INVERSE, CONTROLLED_U3_INVERSE],
                 id="between"),
    pytest.param([1.0, 3.0], 3.0, 2, [CONTROLLED_U3], [CONTROLLED_U3_INVERSE], id="at-largest"),
    pytest.param([1.0, 3.0], 5.0, 2, [CONTROLLED_U3], [CONTROLLED_U3_INVERSE], id="above-both"),
    pytest.param([2.0, 2.0], 2.0, 2, [CONTROLLED_U3], [CONTROLLED_U3_INVERSE], id="equal-eigenvalues"),
    pytest.param([1.0, 3.0], math.nan, 2, [CONTROLLED_U3], [CONTROLLED_U3_INVERSE], id="nan"),
    pytest.param(np.array([30.0 + 0j, 7.0 + 0j]), np.complex128(18.5), 2.0, [CONTROLLED_U3, *MIDDLE],
                 [*MIDDLE_INVERSE, CONTROLLED_U3_INVERSE], id="complex-eigenvalues-float-n"),
    pytest.param(None, None, 4, FOUR_FEATURE_FORWARD, FOUR_FEATURE_REVERSE, id="four-features"),
    pytest.param(None, None, 3, [], [], id="other-n"),
]


@pytest.mark.parametrize("m, tao, n, forward_block, reverse_block", PHASE_ESTIMATION_CASES)
def test_phase_estimation_circuits_gate_for_gate(m, tao, n, forward_block, reverse_block):
    q_list = list(range(8))
    assert_same_gates(_phase_estimation_cir(q_list, m, tao, n),
                      circuit_of(*OPENING, *forward_block, *INVERSE_FOURIER))
    assert_same_gates(_phase_estimation_reverse_cir(q_list, m, tao, n),
                      circuit_of(*FOURIER, *reverse_block, *CLOSING))


@pytest.mark.parametrize("builder", [_phase_estimation_cir, _phase_estimation_reverse_cir])
def test_phase_estimation_features_default_to_two(builder):
    assert_same_gates(builder(list(range(4)), [1.0, 3.0], 0.0), builder(list(range(4)), [1.0, 3.0], 0.0, 2))


@pytest.mark.parametrize("m, tao, n, register", [
    ([1.0, 3.0], 0.0, 2, 5), ([1.0, 3.0], 2.0, 2, 5), ([1.0, 3.0], 3.0, 2, 5), (None, None, 4, 8),
    (None, None, 3, 3),
])
def test_reverse_phase_estimation_undoes_the_forward_one(m, tao, n, register):
    q_list = list(range(register))
    start = entangled_state(register)
    round_trip = circuit_of(start, _phase_estimation_cir(q_list, m, tao, n),
                            _phase_estimation_reverse_cir(q_list, m, tao, n))
    assert np.allclose(StateVector(register).evolve(round_trip).ndarray(),
                       StateVector(register).evolve(start).ndarray(), atol=1e-12)


@pytest.mark.parametrize("builder", [_phase_estimation_cir, _phase_estimation_reverse_cir])
@pytest.mark.parametrize("q_list, m, tao, n, error", [
    ([0, 1, 2], [1.0, 3.0], 0.0, 2, IndexError),   # q3 missing
    ([0, 1, 2, 3], None, None, 4, IndexError),     # q4 missing
    (list(range(5)), [], 0.0, 2, ValueError),      # min() of nothing
    (list(range(5)), [1.0, 3.0], "0", 2, TypeError),
])
def test_phase_estimation_errors_pass_through(builder, q_list, m, tao, n, error):
    with pytest.raises(error):
        builder(q_list, m, tao, n)


# ---- transition and flag circuits ----------------------------------------------------------

@pytest.mark.parametrize("n, forward, reverse", [
    (2, [X(2), CNOT(2, 1)], [CNOT(2, 1), X(2)]),
    (2.0, [X(2), CNOT(2, 1)], [CNOT(2, 1), X(2)]),
    (4, [X(2), TOFFOLI(1, 2, 7), X(2), CNOT(7, 1)], [CNOT(7, 1), X(2), TOFFOLI(1, 2, 7), X(2)]),
    (3, [X(2)], [X(2)]),
])
def test_transition_circuits_gate_for_gate(n, forward, reverse):
    q_list = list(range(8))
    assert_same_gates(_transition_cir(q_list, n), circuit_of(*forward))
    assert_same_gates(_transition_reverse_cir(q_list, n), circuit_of(*reverse))


def test_flag_circuit_gate_for_gate_and_defaults():
    assert_same_gates(_cnot_cir([0, 1, 2]), circuit_of(X(1), X(2), TOFFOLI(1, 2, 0), X(1), X(2), X(0)))
    assert_same_gates(_transition_cir(list(range(5))), _transition_cir(list(range(5)), 2))
    assert_same_gates(_transition_reverse_cir(list(range(5))), _transition_reverse_cir(list(range(5)), 2))


@pytest.mark.parametrize("n, images", [
    (2, {(0, 0): (1, 1), (0, 1): (0, 0), (1, 0): (0, 1), (1, 1): (1, 0)}),
    (4, {(0, 0): (0, 0, 0), (0, 1): (0, 1, 0), (1, 0): (0, 0, 1), (1, 1): (1, 1, 0)}),
    (3, {(0, 0): (0, 1), (0, 1): (0, 0), (1, 0): (1, 1), (1, 1): (1, 0)}),
])
def test_transition_permutes_the_phase_qubits(n, images):
    for (q1, q2), image in images.items():
        before = [q for q, bit in ((1, q1), (2, q2)) if bit]
        after = [q for q, bit in zip((1, 2, 7), image) if bit]
        assert np.allclose(state_after(_transition_cir(list(range(8)), n), 8, before), basis(8, after))
        assert np.allclose(state_after(_transition_reverse_cir(list(range(8)), n), 8, after), basis(8, before))


@pytest.mark.parametrize("n, flag_of", [
    (2, lambda q1, q2: (q1, q2) != (0, 1)),
    (3, lambda q1, q2: (q1, q2) != (0, 1)),
    (4, lambda q1, q2: q2 == 1),
])
def test_flag_chain_marks_the_phase_values(n, flag_of):
    q_list = list(range(8))
    chain = circuit_of(_transition_cir(q_list, n), _cnot_cir(q_list), _transition_reverse_cir(q_list, n))
    for q1 in (0, 1):
        for q2 in (0, 1):
            ones = [q for q, bit in ((1, q1), (2, q2)) if bit]
            expected = ones + ([0] if flag_of(q1, q2) else [])
            assert np.allclose(state_after(chain, 8, ones), basis(8, expected))


@pytest.mark.parametrize("builder, q_list", [
    (lambda q: _transition_cir(q, 4), list(range(5))),
    (lambda q: _transition_reverse_cir(q, 4), list(range(5))),
    (_cnot_cir, [0, 1]),
])
def test_transition_and_flag_circuits_need_their_qubits(builder, q_list):
    with pytest.raises(IndexError):
        builder(q_list)


# ---- the whole circuit ---------------------------------------------------------------------

# Exact outcome distributions of the five builders chained on five qubits, from a dense
# simulation of the gate lists: the circuit without phase gates (equal eigenvalues) and the
# one with the gates below both eigenvalues (k = 2) return the register to |00001>; the
# middle-range gates (k = 1) spread it evenly over four outcomes, two of them with flag 1.
@pytest.mark.parametrize("m, tao, distribution", [
    ([1.0, 3.0], 0.0, {"00001": 1.0}),
    ([1.0, 3.0], 2.0, {"00000": 0.25, "00001": 0.25, "01000": 0.25, "01001": 0.25}),
    ([2.0, 2.0], 2.0, {"00001": 1.0}),
])
def test_the_chained_circuit_has_the_known_distribution(m, tao, distribution):
    q_list = list(range(5))
    prog = QProg(5)
    prog << _phase_estimation_cir(q_list, m, tao, 2) << _transition_cir(q_list, 2) << _cnot_cir(q_list)
    prog << _transition_reverse_cir(q_list, 2) << _phase_estimation_reverse_cir(q_list, m, tao, 2)
    qvm = core.CPUQVM()
    qvm.run(prog, 1)
    probabilities = qvm.result().get_prob_dict(q_list)
    assert probabilities == pytest.approx({key: distribution.get(key, 0.0) for key in probabilities}, abs=1e-12)


# ---- simulator wrapper and program helpers ------------------------------------------------

def test_machine_wrapper_holds_a_simulator_and_the_register():
    qm = _QMachine(5, 5)
    assert list(vars(qm)) == ["machine", "q_list"]
    assert isinstance(qm.machine, core.CPUQVM)
    assert qm.q_list == [0, 1, 2, 3, 4] and type(qm.q_list) is list
    assert _QMachine(q_bit_count=5, c_bit_count=0).q_list == qm.q_list
    assert qm.__del__() is None
    assert _QMachine.__bases__ == (object,)


def test_preliminary_run_ignores_its_data_and_returns_what_run_returns():
    qm = _QMachine(5, 5)
    assert _init_cir(qm, None, None) is None
    assert _init_cir(qm, np.ones(4) / 2) is None
    qm.q_list = []
    with pytest.raises(IndexError):
        _init_cir(qm, None)


def test_measurement_program_measures_each_qubit_into_its_classical_bit():
    expected = QProg()
    expected << measure([0, 1], [0, 1])
    assert str(_measure_cir(None, [0, 1], [0, 1])) == str(expected)
    assert str(_measure_cir(prog=QProg(3), q_list=[2], c_list=[0])) == str(QProg() << measure([2], [0]))


# ---- preprocessing --------------------------------------------------------------------------

def test_preprocessing_centres_and_forms_the_unscaled_scatter_matrix():
    norm_x, covariance = _preprocessing(SIX_SAMPLES)
    assert np.allclose(norm_x, SIX_SAMPLES - [1 / 3, 5 / 6], atol=1e-15)
    assert np.allclose(covariance, [[58 / 3, 34 / 3], [34 / 3, 113 / 6]], atol=1e-13)
    assert np.allclose(sorted(np.linalg.eigvalsh(covariance)), [7.7472429824035, 30.4194236842632])


@pytest.mark.parametrize("x, error, message", [
    (np.arange(4.0), ValueError, "not enough values to unpack (expected 2, got 1)"),
    (np.zeros((2, 2, 2)), ValueError, "too many values to unpack (expected 2)"),
    ([[1.0, 2.0]], AttributeError, "'list' object has no attribute 'shape'"),
])
def test_preprocessing_needs_a_two_dimensional_array(x, error, message):
    with pytest.raises(error) as e:
        _preprocessing(x)
    assert str(e.value) == message


def test_preprocessing_of_endlessly_many_features_stops_on_sigint():
    """2**40 columns (a broadcast view, no memory): one mean per column for ever."""
    printed = stops_on_sigint("import numpy as np\nfrom vorededo_zaz.QPCA.QPCA import _preprocessing\n"
                              "wide = np.broadcast_to(np.arange(2.0).reshape(2, 1), (2, 2**40))",
                              "_preprocessing(wide)", "print(_preprocessing(wide[:, :2])[1].tolist())")
    assert printed == "[[0.5, 0.5], [0.5, 0.5]]\n"


# ---- qpca ----------------------------------------------------------------------------------

class RecordingQVM:
    """A CPUQVM that records the shot counts of its runs."""
    made = []

    def __init__(self):
        self.qvm = core.CPUQVM()
        self.shots = []
        RecordingQVM.made.append(self)

    def run(self, prog, shots):
        self.shots.append(shots)
        return self.qvm.run(prog, shots)

    def result(self):
        return self.qvm.result()


@pytest.fixture
def recording_qvm(monkeypatch):
    RecordingQVM.made = []
    monkeypatch.setattr(QPCA, "CPUQVM", RecordingQVM)
    return RecordingQVM.made


def least_squares_weights(data, result):
    """The projection vector (v1, v2) such that result = centred data @ (v1, v2)."""
    weights, *_ = np.linalg.lstsq(centred(data), result[:, 0], rcond=None)
    return weights


def test_one_component_projects_on_the_fourth_roots_of_the_flag_one_weights(recording_qvm):
    core.set_random_seed(2024)
    numpy_state = np.random.get_state()[1].copy()
    result = qpca(SIX_SAMPLES, 1)
    assert np.array_equal(np.random.get_state()[1], numpy_state)
    assert [qvm.shots for qvm in recording_qvm] == [[1000, 8192]]
    assert result.shape == (6, 1)
    v = least_squares_weights(SIX_SAMPLES, result)
    assert np.allclose(centred(SIX_SAMPLES) @ v, result[:, 0], atol=1e-12)
    # Two flag-one outcomes of probability 1/4 each: the normalised weights add up to 1 and
    # each is 1/2 up to sampling (4096 shots, standard deviation 1/128).
    assert v[0] ** 4 + v[1] ** 4 == pytest.approx(1.0, abs=1e-12)
    assert v ** 4 == pytest.approx([0.5, 0.5], abs=5 / 128)


def test_one_component_vector_comes_from_the_first_and_last_flag_one_keys(recording_qvm):
    core.set_random_seed(11)
    result = qpca(SIX_SAMPLES, 1)
    counts = recording_qvm[0].result().get_counts()
    a = [float("%.4f" % (counts[key] / 8192)) for key in ("00001", "01001")]
    vector = np.sqrt(np.sqrt(np.array(a) / sum(a)))
    assert np.allclose(result[:, 0], centred(SIX_SAMPLES) @ vector, atol=1e-12)


def test_scaling_the_data_scales_the_result_for_the_same_samples():
    core.set_random_seed(5)
    base = qpca(SIX_SAMPLES, 1)
    core.set_random_seed(5)
    assert np.allclose(qpca(3.5 * SIX_SAMPLES, 1), 3.5 * base, rtol=1e-12)


@pytest.mark.parametrize("k", [1, 1.0, True])
def test_equal_eigenvalues_give_exactly_the_sum_of_the_centred_features(k):
    result = qpca(EQUAL_EIGENVALUES, k)
    assert np.array_equal(result, centred(EQUAL_EIGENVALUES).sum(axis=1, keepdims=True))


@pytest.mark.parametrize("k", [2, 2.0])
def test_two_components_build_and_run_the_circuit_then_return_int_zero(recording_qvm, k):
    result = qpca(SIX_SAMPLES, k)
    assert result == 0 and type(result) is int
    assert [qvm.shots for qvm in recording_qvm] == [[1000, 8192]]
    assert recording_qvm[0].result().get_counts() == {"00001": 8192}


class NumpyWithEigenvalues:
    """numpy as the module sees it, with linalg.eig returning fixed eigenvalues."""

    def __init__(self, eigenvalues):
        self.linalg = types.SimpleNamespace(eig=lambda a: (np.asarray(eigenvalues), np.eye(2)))

    def __getattr__(self, name):
        return getattr(np, name)


# numpy's sum of the two eigenvalues, halved, decides the branch in its last bit:
# (1 + 2^-52) + (1 + 2^-51) rounds to 2 + 2^-50, so tao equals the larger eigenvalue and
# the circuit carries no phase gates, while (1, 1 + 2^-52) gives tao = 1, the smaller one.
@pytest.mark.parametrize("eigenvalues, exact_sum", [
    ([1 + 2**-52, 1 + 2**-51], True),
    ([1.0, 1 + 2**-52], False),
    ([np.complex128(7.5), np.complex128(7.5)], True),
])
def test_eigenvalues_come_from_the_module_global_np_at_call_time(monkeypatch, eigenvalues, exact_sum):
    monkeypatch.setattr(QPCA, "np", NumpyWithEigenvalues(eigenvalues))
    result = qpca(SIX_SAMPLES, 1)
    assert np.array_equal(result, centred(SIX_SAMPLES).sum(axis=1, keepdims=True)) == exact_sum


def test_the_state_vector_handed_to_the_preliminary_run_is_the_normalised_matrix(monkeypatch):
    seen = []
    monkeypatch.setattr(QPCA, "_init_cir", lambda qm, state_vector, n: seen.append((qm, state_vector, n)))
    assert qpca(SIX_SAMPLES, 2) == 0
    (qm, state_vector, n), = seen
    assert isinstance(qm, _QMachine) and n == 2
    a = np.array([58 / 3, 34 / 3, 34 / 3, 113 / 6])
    assert np.allclose(state_vector, a / np.linalg.norm(a), atol=1e-15)


def test_without_flag_one_outcomes_one_component_fails_and_two_return_zero(monkeypatch):
    monkeypatch.setattr(QPCA, "_cnot_cir", lambda q_list: QCircuit())
    assert qpca(SIX_SAMPLES, 2) == 0
    with pytest.raises(IndexError) as e:
        qpca(SIX_SAMPLES, 1)
    assert str(e.value) == "list index out of range"


def test_docstring_examples_run():
    assert doctest.testmod(QPCA).failed == 0


# ---- qpca failures --------------------------------------------------------------------------

@pytest.mark.parametrize("k", [0, 3, 1.5, None, "1"])
def test_a_wrong_component_count_prints_and_raises_before_any_simulator(recording_qvm, capsys, k):
    with pytest.raises(ValueError) as e:
        qpca(SIX_SAMPLES, k)
    assert str(e.value) == "The K Error!"
    assert capsys.readouterr().out == "The K Error!\n"
    assert recording_qvm == []


def test_four_features_are_refused_before_any_simulator(recording_qvm, capsys):
    data = np.random.default_rng(3).normal(size=(10, 4))
    with pytest.raises(ValueError) as e:
        qpca(data, 3)
    assert str(e.value) == "qpca supports only two-feature data, got 4 features"
    assert capsys.readouterr().out == ""
    assert recording_qvm == []


@pytest.mark.parametrize("features", [1, 3, 5])
def test_other_feature_counts_fail_at_the_size_check(recording_qvm, capsys, features):
    data = np.random.default_rng(3).normal(size=(10, features))
    with pytest.raises(ValueError, match=rf"cannot reshape array of size {features**2} into shape"):
        qpca(data, 1)
    assert capsys.readouterr().out == ""
    assert recording_qvm == []
