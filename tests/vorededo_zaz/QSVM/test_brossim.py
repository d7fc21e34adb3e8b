"""The quantum kernel vorededo_zaz.QSVM.brossim: the kernel circuit against a dense simulation,
its sampled runs, the kernel matrix (pair order, batching, equal rows, the mirrored Gram matrix
and its positive semi-definite rebuild), the errors, and the direct road that computes the
entries from the feature states, held to the circuit road."""
import inspect
import types
import warnings

import numpy as np
import pytest
from scipy.linalg import sqrtm
from scipy.stats import chi2
from sklearn.svm import SVC

import pytarnix3.core as core
from pytarnix3.core import set_random_seed
from pytarnix3.quantum_info import StateVector

from child_interpreter import run_script
from circuit_text import gate_list
from interruption import stops_on_sigint
from kernel_reference import final_state, kernel_gates, kernel_probabilities
from vorededo_zaz import plugin
from vorededo_zaz.QSVM import brossim
from vorededo_zaz.QSVM.brossim import QuantumKernel_drevik, _build_circuit, _run_circuit

SDK_NAMES = ["CPUQVM", "QCircuit", "QProg", "CNOT", "U1", "U2", "measure"]
NAN_MESSAGE = "cannot sample a state whose probabilities are not finite"


def expected_gate_list(n, x, y, qubits):
    """The reference gate table with the Hadamard written as U2(0, pi), on `qubits`."""
    out = []
    for name, local, angle in kernel_gates(n, x, y):
        on = [qubits[q] for q in local]
        if name == "H":
            out.append(("U2", on, [0.0, np.pi]))
        else:
            out.append((name, on, [] if angle is None else [angle]))
    return out


# ---- Counts of the kernel runs ------------------------------------------------------------

def zero_counts(matrix, probabilities, shots=1024):
    """The all-zero counts behind sampled entries: a count over the shots, or 0 where the
    entry is the 0.0001 of an outcome never observed."""
    counts = np.where(matrix == 0.0001, 0.0, matrix * shots)
    assert np.allclose(counts, np.round(counts))
    return counts


def binomial_fit(counts, probabilities, shots=1024):
    """Pearson's statistic of binomial counts against their probabilities, and its degrees
    of freedom; probabilities so close to 0 or 1 that a count is certain are left out."""
    p = probabilities.ravel()
    c = counts.ravel()
    live = (p > 1e-9) & (p < 1 - 1e-9)
    statistic = np.sum((c[live] - shots * p[live]) ** 2 / (shots * p[live] * (1 - p[live])))
    return statistic, int(live.sum())


def assert_sampled_from(matrix, probabilities):
    """The entries are frequencies of 1024 shots drawn with the given probabilities: neither
    too far from them nor too close (exact probabilities are no samples)."""
    statistic, dof = binomial_fit(zero_counts(matrix, probabilities), probabilities)
    assert chi2.ppf(1e-9, dof) < statistic < chi2.ppf(1 - 1e-9, dof)


def psd_part(a):
    """The positive semi-definite part of a symmetric matrix, (A + |A|) / 2 with |A| the
    matrix square root of A²: negative eigenvalues set to 0, whatever the eigenbasis."""
    return np.real(a + sqrtm(a @ a)) / 2


@pytest.fixture
def data():
    rng = np.random.default_rng(7)
    return rng.uniform(0, 0.6, (8, 3)), rng.uniform(0, 0.6, (8, 3))


# ---- Loading ------------------------------------------------------------------------------

def test_module_binds_its_names_in_load_order():
    star = [k for k in vars(plugin) if not k.startswith("_")]
    names = [k for k in vars(brossim) if not k.startswith("__")]
    assert names == ["np", *SDK_NAMES, *[k for k in star if k not in SDK_NAMES],
                     "_build_circuit", "_run_circuit", "QuantumKernel_drevik"]
    assert brossim.np is np
    for name in SDK_NAMES:
        assert getattr(brossim, name) is getattr(core, name)


def test_signatures_and_annotations():
    assert str(inspect.signature(_build_circuit)) == "(qlist, n_qbits, weights_x, weights_y)"
    assert str(inspect.signature(_run_circuit)) == "(n_qbits, weights_x, weights_y)"
    init = inspect.signature(QuantumKernel_drevik.__init__)
    assert list(init.parameters) == ["self", "batch_size", "n_qbits"]
    assert init.parameters["batch_size"].annotation is int
    assert init.parameters["batch_size"].default == 100
    assert init.parameters["n_qbits"].annotation is inspect.Parameter.empty
    assert init.parameters["n_qbits"].default is None
    assert init.return_annotation is None
    evaluate = inspect.signature(QuantumKernel_drevik.evaluate)
    assert evaluate.parameters["x_vec"].annotation is np.ndarray
    assert evaluate.parameters["y_vec"].annotation is np.ndarray
    assert evaluate.parameters["y_vec"].default is None
    assert evaluate.return_annotation is np.ndarray
    assert QuantumKernel_drevik.__bases__ == (object,)
    assert QuantumKernel_drevik.evaluate.__qualname__ == "QuantumKernel_drevik.evaluate"


# ---- The kernel circuit -------------------------------------------------------------------

class TestBuildCircuit:
    @pytest.mark.parametrize("n, qubits", [(2, [0, 1]), (3, [0, 1, 2]), (3, [5, 2, 7]), (4, [0, 1, 2, 3])])
    def test_gates_in_order(self, n, qubits):
        rng = np.random.default_rng(n)
        x, y = rng.uniform(-4, 4, n), rng.uniform(-4, 4, n)
        circuit = _build_circuit(qubits, n, x, y)
        assert gate_list(circuit) == expected_gate_list(n, x, y, qubits)
        assert len(gate_list(circuit)) == 8 * n + 10

    def test_two_qubit_seam_and_cnots(self):
        x, y = [0.3, -1.2], [2.5, 0.7]
        gates = gate_list(_build_circuit([0, 1], 2, x, y))
        assert len(gates) == 26
        assert gates[12] == ("U1", [1], [2.0 * (np.pi - 0.3) * (np.pi + 1.2)])
        assert gates[13] == ("U1", [1], [-2.0 * (np.pi - 2.5) * (np.pi - 0.7)])
        assert [i for i, g in enumerate(gates) if g[0] == "CNOT"] == [4, 6, 11, 14, 19, 21]

    @pytest.mark.parametrize("n", [2, 3, 4])
    def test_state_matches_a_dense_simulation(self, n):
        rng = np.random.default_rng(10 + n)
        x, y = rng.uniform(-3, 3, n), rng.uniform(-3, 3, n)
        state = StateVector(n).evolve(_build_circuit(list(range(n)), n, x, y)).ndarray()
        np.testing.assert_allclose(state, final_state(n, x, y), atol=1e-10)

    def test_reads_only_the_first_n_features_and_changes_no_argument(self):
        x, y = [0.1, 0.2, 0.3, 9.0], (0.4, 0.5, 0.6, -9.0, 1.0)
        qubits = [0, 1, 2]
        assert str(_build_circuit(qubits, 3, x, y)) == str(_build_circuit(qubits, 3, x[:3], y[:3]))
        assert x == [0.1, 0.2, 0.3, 9.0] and qubits == [0, 1, 2]

    def test_feature_pi_cancels_the_entangling_angle(self):
        gates = gate_list(_build_circuit([0, 1], 2, [np.pi, 1.0], [0.5, np.pi]))
        assert gates[12] == ("U1", [1], [0.0]) and gates[13] == ("U1", [1], [-0.0])

    @pytest.mark.parametrize("call, message", [
        (lambda: _build_circuit([0], 1, [0.1], [0.2]), "list index out of range"),
        (lambda: _build_circuit([0, 1, 2], 3, np.array([0.1, 0.2]), np.array([0.3, 0.4, 0.5])),
         "index 2 is out of bounds for axis 0 with size 2"),
        (lambda: _run_circuit(1, [0.1], [0.2]), "list index out of range"),
    ])
    def test_too_few_qubits_or_features(self, call, message):
        with pytest.raises(IndexError, match=f"^{message}$"):
            call()


class TestRunCircuit:
    def test_equal_points_give_the_identity(self):
        x = np.array([0.4, -1.3, 2.2])
        assert _run_circuit(3, x, x) == {"000": 1024}

    def test_counts_follow_the_dense_distribution(self):
        set_random_seed(11)
        x, y = np.array([0.3, 0.9, -0.4]), np.array([1.1, 0.2, 0.5])
        probabilities = np.abs(final_state(3, x, y)) ** 2
        totals = np.zeros(8)
        for _ in range(20):
            counts = _run_circuit(3, x, y)
            assert type(counts) is dict and sum(counts.values()) == 1024
            for key, count in counts.items():
                totals[int(key, 2)] += count
        live = probabilities > 1e-12
        statistic = np.sum((totals[live] - 20480 * probabilities[live]) ** 2 / (20480 * probabilities[live]))
        assert statistic < chi2.ppf(1 - 1e-9, live.sum() - 1)
        assert totals[~live].sum() == 0


# ---- The kernel matrix, through a replaced _run_circuit -----------------------------------

class FakeRuns:
    """Stands in for _run_circuit: records each call and answers with the counts that
    `answer(x, y)` gives for the two rows."""

    def __init__(self, answer):
        self.answer = answer
        self.calls = []

    def __call__(self, n_qbits, weights_x, weights_y):
        self.calls.append((n_qbits, tuple(weights_x), tuple(weights_y)))
        return self.answer(weights_x, weights_y)


def counts_by_rows(x, y):
    """All-zero count 8·x[0] + y[0] + 1 (rows numbered by their first feature), out of 1024."""
    zeros = int(8 * x[0] + y[0] + 1)
    return {"001": 1024 - zeros, "000": zeros}


def numbered_rows(n):
    """Rows whose first feature is their index, all different."""
    return np.column_stack([np.arange(n, dtype=float), np.linspace(0.5, 1.0, n), np.full(n, 0.25)])


@pytest.fixture
def fake(monkeypatch):
    runs = FakeRuns(counts_by_rows)
    monkeypatch.setattr(brossim, "_run_circuit", runs)
    return runs


class TestKernelMatrix:
    @pytest.mark.parametrize("batch_size", [1, 2, 3, 100])
    def test_one_set_runs_the_upper_triangle_in_order(self, fake, batch_size):
        x = numbered_rows(4)
        kernel = QuantumKernel_drevik(batch_size=batch_size, n_qbits=3).evaluate(x)
        pairs = [(i, j) for i in range(4) for j in range(i + 1, 4)]
        assert fake.calls == [(3, tuple(x[i]), tuple(x[j])) for i, j in pairs]
        mirrored = np.eye(4)
        for i, j in pairs:
            mirrored[i, j] = mirrored[j, i] = (8 * i + j + 1) / 1024
        np.testing.assert_allclose(kernel, psd_part(mirrored), atol=1e-12)

    @pytest.mark.parametrize("batch_size", [1, 4, 100])
    def test_two_sets_run_every_pair_row_major(self, fake, batch_size):
        x, y = numbered_rows(3), numbered_rows(2)[:, [0, 2, 1]]
        kernel = QuantumKernel_drevik(batch_size, 3).evaluate(x, y)
        assert fake.calls == [(3, tuple(x[i]), tuple(y[j])) for i in range(3) for j in range(2)]
        expected = [[(8 * i + j + 1) / 1024 for j in range(2)] for i in range(3)]
        assert kernel.dtype == np.float64 and kernel.tolist() == expected

    def test_equal_rows_give_one_without_a_run(self, fake):
        x = numbered_rows(3)
        x[2] = x[0]
        kernel = QuantumKernel_drevik(n_qbits=3).evaluate(x, x[[2, 1]])
        assert [c[1:] for c in fake.calls] == [(tuple(x[0]), tuple(x[1])), (tuple(x[1]), tuple(x[0])),
                                                (tuple(x[2]), tuple(x[1]))]
        assert kernel.tolist() == [[1.0, 2 / 1024], [9 / 1024, 1.0], [1.0, 2 / 1024]]

    def test_equal_rows_of_one_set_are_mirrored_without_a_run(self, fake):
        x = numbered_rows(2)[[0, 0]]
        kernel = QuantumKernel_drevik(n_qbits=3).evaluate(x)
        assert fake.calls == []
        np.testing.assert_allclose(kernel, np.ones((2, 2)), atol=1e-12)

    @pytest.mark.parametrize("x", [[0.1, 0.2, 0.3], [[0.1, 0.2, 0.3]], np.array([[0.1, 0.2, 0.3]])])
    def test_one_sample_is_the_one_by_one_identity(self, fake, x):
        assert QuantumKernel_drevik(n_qbits=3).evaluate(x).tolist() == [[1.0]]
        assert fake.calls == []

    def test_array_likes_and_a_one_dimensional_y(self, fake):
        kernel = QuantumKernel_drevik(n_qbits=3).evaluate([[0, 1, 2], [1, 2, 3]], (2.0, 0.0, 1.0))
        assert kernel.shape == (2, 1)
        assert [c[1:] for c in fake.calls] == [((0, 1, 2), (2.0, 0.0, 1.0)), ((1, 2, 3), (2.0, 0.0, 1.0))]

    @pytest.mark.parametrize("y", [lambda x: x.copy(), lambda x: x.astype(np.int64)])
    def test_a_y_equal_to_x_takes_the_symmetric_road(self, fake, y):
        x = numbered_rows(3).round()
        kernel = QuantumKernel_drevik(n_qbits=3).evaluate(x, y(x))
        assert len(fake.calls) == 3
        np.testing.assert_allclose(kernel, kernel.T, atol=1e-12)

    def test_the_all_zero_key_has_n_qbits_characters(self, monkeypatch):
        monkeypatch.setattr(brossim, "_run_circuit", FakeRuns(lambda x, y: {"00": 500, "000": 256, "111": 268}))
        kernel = QuantumKernel_drevik(n_qbits=3).evaluate(numbered_rows(2), numbered_rows(1) + 5)
        assert kernel.tolist() == [[256 / 1024], [256 / 1024]]

    @pytest.mark.parametrize("counts", [{"01": 1024}, {}, {"00": None}, {"00": 3, "01": "x"}])
    def test_an_entry_that_cannot_be_read_is_0_0001(self, monkeypatch, counts):
        monkeypatch.setattr(brossim, "_run_circuit", FakeRuns(lambda x, y: counts))
        kernel = QuantumKernel_drevik(n_qbits=2).evaluate(numbered_rows(2), numbered_rows(3) + 10)
        assert kernel.tolist() == [[0.0001] * 3] * 2

    def test_ctrl_c_while_an_entry_is_read_stops_evaluate(self, monkeypatch):
        class Interrupted(dict):
            def values(self):
                raise KeyboardInterrupt

        monkeypatch.setattr(brossim, "_run_circuit", FakeRuns(lambda x, y: Interrupted({"000": 1})))
        with pytest.raises(KeyboardInterrupt):
            QuantumKernel_drevik(n_qbits=3).evaluate(numbered_rows(2))

    def test_an_error_of_the_run_itself_passes_through(self, monkeypatch):
        def failing(x, y):
            raise RuntimeError("run failed")

        monkeypatch.setattr(brossim, "_run_circuit", FakeRuns(failing))
        with pytest.raises(RuntimeError, match="^run failed$"):
            QuantumKernel_drevik(n_qbits=2).evaluate(numbered_rows(2))

    def test_repeated_eigenvalues_are_rebuilt_exactly(self, monkeypatch):
        # Mutually orthogonal feature states: every off-diagonal entry is the 0.0001 of an
        # all-zero outcome never seen, and the mirrored matrix has a threefold eigenvalue.
        monkeypatch.setattr(brossim, "_run_circuit", FakeRuns(lambda x, y: {"11": 1024}))
        kernel = QuantumKernel_drevik(n_qbits=2).evaluate(numbered_rows(4))
        mirrored = np.full((4, 4), 0.0001) + np.eye(4) * 0.9999
        assert kernel.dtype == np.float64
        np.testing.assert_allclose(kernel, mirrored, atol=1e-12)

    def test_negative_eigenvalues_are_clipped(self, monkeypatch):
        entries = {(0, 1): 1024, (0, 2): 1024, (1, 2): 0}
        monkeypatch.setattr(brossim, "_run_circuit",
                            FakeRuns(lambda x, y: {"00": entries[int(x[0]), int(y[0])], "10": 1}))
        kernel = QuantumKernel_drevik(n_qbits=2).evaluate(numbered_rows(3))
        a = np.array([[1, 1024 / 1025, 1024 / 1025], [1024 / 1025, 1, 0], [1024 / 1025, 0, 1]])
        assert np.linalg.eigvalsh(a).min() < -0.4
        np.testing.assert_allclose(kernel, psd_part(a), atol=1e-12)
        assert np.linalg.eigvalsh(kernel).min() > -1e-12

    def test_the_object_keeps_only_its_two_attributes(self, fake):
        qk = QuantumKernel_drevik(7, n_qbits=3)
        assert vars(qk) == {"_batch_size": 7, "_n_qbits": 3}
        qk.evaluate(numbered_rows(3))
        assert vars(qk) == {"_batch_size": 7, "_n_qbits": 3}


class TestErrors:
    @pytest.mark.parametrize("x, y, message", [
        (np.zeros((2, 2, 2)), None, "x_vec must be a 1D or 2D array"),
        (np.zeros((2, 2, 2)), np.zeros((2, 2, 2)), "x_vec must be a 1D or 2D array"),
        (np.zeros((2, 2)), np.zeros((1, 2, 2)), "y_vec must be a 1D or 2D array"),
        (np.zeros((2, 3)), np.zeros((2, 2)),
         "x_vec and y_vec have incompatible dimensions.\nx_vec has 3 dimensions, but y_vec has 2."),
        (np.zeros((2, 3)), np.zeros(4),
         "x_vec and y_vec have incompatible dimensions.\nx_vec has 3 dimensions, but y_vec has 4."),
    ])
    def test_shapes(self, fake, x, y, message):
        with pytest.raises(ValueError) as error:
            QuantumKernel_drevik(n_qbits=2).evaluate(x, y)
        assert str(error.value) == message
        assert fake.calls == []

    @pytest.mark.parametrize("batch_size, shown", [(True, "bool"), (100.0, "float"), (None, "NoneType"),
                                                   (np.int64(5), "numpy.int64")])
    def test_batch_size_must_be_an_int(self, batch_size, shown):
        with pytest.raises(TypeError) as error:
            QuantumKernel_drevik(batch_size=batch_size)
        assert str(error.value) == f"Argument 'batch_size' has incorrect type (expected int, got {shown})"

    @pytest.mark.parametrize("rows", [1, 3])
    def test_batch_size_0_fails_at_evaluate_before_any_run(self, fake, rows):
        qk = QuantumKernel_drevik(batch_size=0, n_qbits=3)
        with pytest.raises(ValueError, match="^range\\(\\) arg 3 must not be zero$"):
            qk.evaluate(numbered_rows(rows))
        assert fake.calls == []

    @pytest.mark.parametrize("y", [None, "other"])
    @pytest.mark.parametrize("rows", [1, 3])
    def test_a_negative_batch_size_is_refused_before_any_run(self, fake, rows, y):
        x = numbered_rows(rows)
        with pytest.raises(ValueError) as error:
            QuantumKernel_drevik(batch_size=-2, n_qbits=3).evaluate(x, None if y is None else x + 1)
        assert str(error.value) == "batch_size must not be negative, got -2"
        assert fake.calls == []

    @pytest.mark.parametrize("rows", [1, 3])
    def test_n_qbits_none_fails_before_any_run(self, fake, rows):
        with pytest.raises(TypeError, match="^can't multiply sequence by non-int of type 'NoneType'$"):
            QuantumKernel_drevik().evaluate(numbered_rows(rows))
        assert fake.calls == []

    @pytest.mark.parametrize("n_qbits, width, message", [
        (1, 3, "list index out of range"),
        (4, 3, "index 3 is out of bounds for axis 0 with size 3"),
    ])
    def test_too_few_qubits_or_features_fail_in_the_run(self, n_qbits, width, message):
        with pytest.raises(IndexError, match=f"^{message}$"):
            QuantumKernel_drevik(n_qbits=n_qbits).evaluate(numbered_rows(2)[:, :width])

    @pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf])
    @pytest.mark.parametrize("y", [False, True])
    def test_a_feature_that_is_not_finite_fails_the_run(self, bad, y):
        x = np.array([[0.1, 0.2, 0.3], [0.4, bad, 0.6]])
        qk = QuantumKernel_drevik(n_qbits=3)
        with pytest.raises(ValueError, match=f"^{NAN_MESSAGE}$"):
            qk.evaluate(x, x[::-1].copy()) if y else qk.evaluate(x)


# ---- Sampled entries and the direct road --------------------------------------------------

def pass_through(name, original, calls):
    def wrapper(*args, **kwargs):
        calls.append(name)
        return original(*args, **kwargs)

    return wrapper


class NumpyProxy(types.ModuleType):
    """numpy, with every attribute read recorded."""

    def __init__(self, reads):
        super().__init__("numpy")
        self._reads = reads

    def __getattr__(self, name):
        self._reads.append(name)
        return getattr(np, name)


# Each replacement of a module global that the circuit road reads: the kernel must then take
# that road and pass through the replacement.
REPLACEMENTS = [*SDK_NAMES, "_run_circuit", "_build_circuit", "np"]


def replace(monkeypatch, name):
    """Replaces the global `name` by a pass-through; returns a test that the circuit road
    went through it (for numpy: that an entry was read with np.sum)."""
    calls = []
    if name == "np":
        monkeypatch.setattr(brossim, "np", NumpyProxy(calls))
        return lambda: "sum" in calls
    monkeypatch.setattr(brossim, name, pass_through(name, getattr(brossim, name), calls))
    return lambda: name in calls


class TestSampledEntries:
    def test_direct_entries_are_drawn_from_the_circuit_probabilities(self, data):
        x, y = data
        set_random_seed(21)
        kernel = QuantumKernel_drevik(n_qbits=3).evaluate(x, y)
        assert_sampled_from(kernel, kernel_probabilities(3, x, y))

    @pytest.mark.parametrize("name", ["_run_circuit", "np"])
    def test_circuit_road_entries_are_drawn_from_the_same_probabilities(self, monkeypatch, data, name):
        x, y = data
        passed = replace(monkeypatch, name)
        set_random_seed(22)
        kernel = QuantumKernel_drevik(n_qbits=3).evaluate(x, y)
        assert passed()
        assert_sampled_from(kernel, kernel_probabilities(3, x, y))

    @pytest.mark.parametrize("name", REPLACEMENTS)
    def test_a_replaced_global_is_used(self, monkeypatch, name):
        passed = replace(monkeypatch, name)
        x = numbered_rows(3) / 4
        kernel = QuantumKernel_drevik(n_qbits=2).evaluate(x, x[:2] + 0.1)
        assert passed() and kernel.shape == (3, 2)

    def test_the_direct_road_runs_no_circuit(self, monkeypatch, data):
        runs = []
        run = core.CPUQVM.run
        monkeypatch.setattr(core.CPUQVM, "run", lambda qvm, *args: runs.append(1) or run(qvm, *args))
        x, y = data
        QuantumKernel_drevik(n_qbits=3).evaluate(x, y)
        assert runs == []
        replace(monkeypatch, "_run_circuit")
        QuantumKernel_drevik(n_qbits=3).evaluate(x, y)
        assert len(runs) == 64

    def test_a_replaced_global_read_at_call_time(self, monkeypatch):
        # Replaced after the object was made: the next evaluate sees the replacement.
        qk = QuantumKernel_drevik(n_qbits=2)
        runs = FakeRuns(lambda x, y: {"00": 256, "11": 768})
        monkeypatch.setattr(brossim, "_run_circuit", runs)
        assert qk.evaluate(numbered_rows(2), numbered_rows(1) + 5).tolist() == [[0.25], [0.25]]

    def test_the_symmetric_matrix_is_drawn_once_per_pair_and_rebuilt(self, data):
        x = data[0]
        set_random_seed(23)
        kernel = QuantumKernel_drevik(batch_size=5, n_qbits=3).evaluate(x)
        assert kernel.dtype == np.float64
        np.testing.assert_allclose(kernel, kernel.T, atol=1e-12)
        assert np.linalg.eigvalsh(kernel).min() > -1e-12

    def test_seeded_runs_repeat_and_integers_count_as_their_floats(self):
        x = np.array([[0, 1, 2], [1, 0, 3], [2, 2, 1], [3, 1, 0]])
        qk = QuantumKernel_drevik(n_qbits=3)
        runs = []
        for data in (x, x.astype(float), x.tolist()):
            set_random_seed(5)
            runs.append(qk.evaluate(data, data[:2]))
        np.testing.assert_array_equal(runs[0], runs[1])
        np.testing.assert_array_equal(runs[0], runs[2])

    def test_features_beyond_n_qbits_are_not_read(self):
        x = np.array([[0.2, 0.4, 0.6, 1.0], [0.3, 0.1, 0.5, -2.0]])
        y = x.copy()
        y[:, 3] = np.nan
        kernel = QuantumKernel_drevik(n_qbits=3).evaluate(x, y)
        assert np.diag(kernel).tolist() == [1.0, 1.0]

    @pytest.mark.parametrize("name", ["_run_circuit", None])
    def test_no_draw_from_numpys_generator(self, monkeypatch, data, name):
        if name:
            replace(monkeypatch, name)
        before = np.random.get_state()
        QuantumKernel_drevik(n_qbits=3).evaluate(data[0][:4])
        after = np.random.get_state()
        assert before[0] == after[0] and np.array_equal(before[1], after[1]) and before[2:] == after[2:]

    @pytest.mark.parametrize("n_qbits", [np.int64(3), np.int32(3), np.uint8(3)])
    def test_a_numpy_integer_n_qbits_takes_the_direct_road(self, monkeypatch, data, n_qbits):
        x, y = data
        set_random_seed(9)
        expected = QuantumKernel_drevik(n_qbits=3).evaluate(x, y)
        runs = []
        run = core.CPUQVM.run
        monkeypatch.setattr(core.CPUQVM, "run", lambda qvm, *args: runs.append(1) or run(qvm, *args))
        set_random_seed(9)
        np.testing.assert_array_equal(QuantumKernel_drevik(n_qbits=n_qbits).evaluate(x, y), expected)
        assert runs == []

    def test_another_index_class_takes_the_circuit_road(self, monkeypatch, data):
        class Three:
            def __index__(self):
                return 3

        passed = replace(monkeypatch, "_run_circuit")
        x, y = data
        assert QuantumKernel_drevik(n_qbits=Three()).evaluate(x[:2], y[:2]).shape == (2, 2) and passed()

    def test_serves_a_support_vector_classifier(self):
        rng = np.random.default_rng(3)
        x = np.vstack([rng.normal(0.3, 0.05, (6, 2)), rng.normal(1.2, 0.05, (6, 2))])
        labels = np.repeat([0, 1], 6)
        qk = QuantumKernel_drevik(n_qbits=2)
        set_random_seed(8)
        assert SVC(kernel="precomputed").fit(qk.evaluate(x), labels).score(qk.evaluate(x), labels) == 1.0
        assert SVC(kernel=qk.evaluate).fit(x, labels).score(x, labels) == 1.0


# ---- Values that are not finite: the direct road and the circuit road alike ---------------------

def evaluate_with_warnings(x, y):
    """What evaluate returns or raises (the matrix's shape), with the warnings it gives."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            outcome = QuantumKernel_drevik(n_qbits=3).evaluate(x, y).shape
        except Exception as error:
            outcome = (type(error), str(error))
    return outcome, sorted({str(w.message) for w in caught})


@pytest.mark.parametrize("values", [{0: np.nan}, {1: np.inf}, {2: -np.inf}, {0: 1e308}, {2: -1e308},
                                    {0: 1e200, 1: 1e200}])
@pytest.mark.parametrize("where", ["x", "y", "one set"])
def test_non_finite_and_overflowing_features_on_both_roads(monkeypatch, values, where):
    """A NaN, an infinity, or a finite feature whose angle overflows (2·1e308, or the
    entangling angle of two features of 1e200): the same error and warnings on both roads."""
    x = np.array([[0.1, 0.2, 0.3], [0.4, 0.5, 0.6], [0.7, 0.8, 0.9]])
    y = x[:2] + 0.05
    for k, value in values.items():
        (y if where == "y" else x)[1, k] = value
    y = None if where == "one set" else y
    direct = evaluate_with_warnings(x, y)
    passed = replace(monkeypatch, "_run_circuit")
    assert evaluate_with_warnings(x, y) == direct and passed()
    assert direct[0] == (ValueError, NAN_MESSAGE)


# ---- What looked-up functions and the runs hand back: checked before the direct road uses it ----

MATRIX_SETUP = """
import builtins
import gc
import numpy as np
from vorededo_zaz.QSVM import brossim
from vorededo_zaz.QSVM.brossim import QuantumKernel_drevik

x = np.array([[0.1, 0.2], [0.3, 0.4], [0.5, 0.7], [0.1, 0.2]])

def outcome(call):
    try:
        return call().round(9).tolist()
    except Exception as error:
        return f"{type(error).__name__}: {error}"
"""

EMPTYING_RUN = """
real_run = brossim._run_circuit

def emptying_run(n_qbits, x_row, y_row):
    # empties the list of row pairs that the batch still has to run, found through gc
    for pair in gc.get_referrers(x_row):
        if isinstance(pair, tuple):
            for pairs in gc.get_referrers(pair):
                if isinstance(pairs, list):
                    pairs.clear()
    return real_run(n_qbits, x_row, y_row)

brossim._run_circuit = emptying_run
"""


@pytest.mark.parametrize("replacement, expected", [
    # a row beyond the data: the direct road read its features and wrote its entry out of bounds
    ("np.triu_indices = lambda n, k=0: (np.array([0, 2]), np.array([1, 40000000]))",
     "IndexError: index 40000000 is out of bounds for axis 0 with size 4"),
    # a negative row counts from the end, as numpy's indexing counts it (rows 0 and 3 are equal)
    ("np.triu_indices = lambda n, k=0: (np.array([0]), np.array([-1]))",
     "[[1.0, 0.0, 0.0, 1.0], [0.0, 1.0, 0.0, 0.0], [0.0, 0.0, 1.0, 0.0], [1.0, 0.0, 0.0, 1.0]]"),
    # a batch that ends beyond the pair list: the direct road read past it
    ("real_min = builtins.min\n"
     "builtins.min = lambda *a: real_min(*a) + 10**7 if all(type(v) is int for v in a) else real_min(*a)",
     "IndexError: index 6 is out of bounds for axis 0 with size 6"),
    # a run that empties the pairs still to run: their items were read after they were freed
    (EMPTYING_RUN, "IndexError: list index out of range"),
], ids=["row beyond the data", "negative row", "batch beyond the pairs", "run emptying the pairs"])
def test_pair_lists_and_bounds_are_read_as_numpy_and_python_read_them(replacement, expected):
    returncode, out, err = run_script(MATRIX_SETUP, replacement,
                                      "print(outcome(lambda: QuantumKernel_drevik(n_qbits=2).evaluate(x)))")
    assert (returncode, out, err) == (0, expected + "\n", "")


class TestMatrixFromAReplacedZeros:
    """np.zeros is looked up at call time: the direct road writes the matrix it makes in place
    only when it has the rows' shape in C order."""

    def test_fortran_order_gets_every_entry(self, monkeypatch):
        """Its flattened copy was written instead, and a matrix of zeros came back."""
        x = numbered_rows(3) / 4
        y = x[:2].copy()
        y[1] += 0.1
        zeros = np.zeros
        monkeypatch.setattr(np, "zeros", lambda shape: zeros(shape, order="F"))
        kernel = QuantumKernel_drevik(n_qbits=2).evaluate(x, y)
        assert kernel[0, 0] == 1.0 and (kernel > 0).all()

    def test_another_shape_fails_as_the_circuit_road(self, monkeypatch):
        """The same number of entries was filled row by row, each in another place."""
        x = numbered_rows(3) / 4
        zeros = np.zeros
        monkeypatch.setattr(np, "zeros", lambda shape: zeros(shape[::-1]))

        def error():
            with pytest.raises(IndexError) as caught:
                QuantumKernel_drevik(n_qbits=2).evaluate(x, x[:2] + 0.1)
            return str(caught.value)

        direct = error()
        replace(monkeypatch, "_run_circuit")
        assert direct == error() == "index 2 is out of bounds for axis 0 with size 2"


# ---- Ctrl-C ------------------------------------------------------------------------------------

KERNEL_SETUP = """
import numpy as np
from vorededo_zaz.QSVM import brossim
from vorededo_zaz.QSVM.brossim import QuantumKernel_drevik

rng = np.random.default_rng(1)
kernel = QuantumKernel_drevik(n_qbits=2)
"""


@pytest.mark.parametrize("rows, delay", [
    # 15 million pairs on the direct road, one per batch (some 30 s), the signal sent once
    # the pair list is made
    ("kernel._batch_size = 1; x = rng.uniform(0, 1, (2500, 2)); y = rng.uniform(0, 1, (6000, 2))", 3.0),
    # float32 data take the circuit road: half a million circuit runs
    ("x = rng.uniform(0, 1, (1000, 2)).astype(np.float32); y = None", 0.5),
])
def test_evaluate_stops_on_ctrl_c(rows, delay):
    after = "print(kernel._n_qbits, kernel.evaluate(np.array([[0.5, 0.5]])))"
    assert stops_on_sigint(KERNEL_SETUP + rows, "kernel.evaluate(x, y)", after, delay) == "2 [[1.]]\n"
