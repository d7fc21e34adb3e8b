"""Quantum-kernel support vector regression vorededo_zaz.QSVR.QSVR: the encoding circuit, the
fidelity kernel against dense numpy states, the kernel matrix (entry by entry through `dist`,
or in one product while nothing observable differs), the model's features, its fit against
scikit-learn with a reference kernel, the plot, and the demonstration block."""
import inspect
import os
import subprocess
import sys
import textwrap
import warnings

import matplotlib.pyplot as plt
import numpy as np
import pytest
from sklearn.decomposition import PCA
from sklearn.preprocessing import StandardScaler
from sklearn.svm import SVR

import pytarnix3.core as core
from circuit_text import gate_list
from interruption import stops_on_sigint
from vorededo_zaz import plugin
from vorededo_zaz.QSVR import QSVR
from vorededo_zaz.QSVR.QSVR import Quantum_SVR

IMPORTED = ["CPUQVM", "QCircuit", "QProg", "RX", "RY", "CZ", "H", "np", "train_test_split", "StandardScaler",
            "SVR", "mean_squared_error", "r2_score", "plt", "PCA"]

# ---- Dense references ---------------------------------------------------------------------

HADAMARD = np.array([[1, 1], [1, -1]]) / np.sqrt(2)


def ry(t):
    return np.array([[np.cos(t / 2), -np.sin(t / 2)], [np.sin(t / 2), np.cos(t / 2)]])


def rx(t):
    return np.array([[np.cos(t / 2), -1j * np.sin(t / 2)], [-1j * np.sin(t / 2), np.cos(t / 2)]])


def on_both(gate0, gate1):
    """gate0 on qubit 0 (the low index bit) and gate1 on qubit 1."""
    return np.kron(gate1, gate0)


def encoded(c):
    """The two-qubit state of the encoding circuit of features c0, c1 from |00>."""
    state = np.array([1, 0, 0, 0], dtype=complex)
    state = on_both(HADAMARD, HADAMARD) @ state
    state = on_both(ry(c[0]), ry(c[1])) @ state
    state = np.diag([1, 1, 1, -1]) @ state
    return on_both(rx(c[1]), rx(c[0])) @ state


def fidelity(x, y):
    return abs(np.vdot(encoded(y), encoded(x))) ** 2


def reference_kernel(xs, ys):
    return np.array([[fidelity(x, y) for y in ys] for x in xs]).reshape(len(xs), len(ys))


@pytest.fixture
def model():
    rng = np.random.default_rng(4)
    x = rng.normal(size=(12, 3))
    return Quantum_SVR(x, np.sin(x[:, 0]) + x[:, 1])


@pytest.fixture
def points():
    rng = np.random.default_rng(9)
    return rng.normal(size=(7, 2)) * 1.5, rng.normal(size=(5, 2)) * 1.5


def kernel_with_warnings(model, xs, ys):
    """What k_kernel returns or raises, with the warnings it gives."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            outcome = model.k_kernel(xs, ys).tolist()
        except Exception as error:
            outcome = (type(error), str(error))
    return outcome, sorted({str(w.message) for w in caught})


class EntryWise(Quantum_SVR):
    """The model whose `dist` is overridden (by itself): k_kernel goes entry by entry."""

    def dist(self, x, y):
        return super().dist(x, y)


# ---- Loading ------------------------------------------------------------------------------

def test_module_binds_its_names_in_load_order():
    star = [k for k in vars(plugin) if not k.startswith("_")]
    names = [k for k in vars(QSVR) if not k.startswith("__")]
    assert names == [*IMPORTED, *[k for k in star if k not in IMPORTED], "Quantum_SVR"]
    for name in ["CPUQVM", "QCircuit", "QProg", "RX", "RY", "CZ", "H"]:
        assert getattr(QSVR, name) is getattr(core, name)
    assert QSVR.np is np and QSVR.plt is plt and QSVR.SVR is SVR and QSVR.PCA is PCA
    assert QSVR.StandardScaler is StandardScaler
    assert QSVR.parse_quantum_result_dict is plugin.parse_quantum_result_dict


def test_class_methods_and_signatures():
    assert Quantum_SVR.__bases__ == (object,)
    methods = [k for k in vars(Quantum_SVR) if not k.startswith("__") or k == "__init__"]
    assert methods == ["__init__", "cir_real", "dist", "k_kernel", "get_res", "show_res"]
    assert isinstance(vars(Quantum_SVR)["cir_real"], staticmethod)
    signatures = {name: str(inspect.signature(getattr(Quantum_SVR, name))) for name in methods}
    assert signatures == {"__init__": "(self, x, y)", "cir_real": "(qb, cs)", "dist": "(self, x, y)",
                          "k_kernel": "(self, X, Y)", "get_res": "(self)", "show_res": "(self)"}
    assert all(getattr(Quantum_SVR, name).__doc__ is None for name in methods)


# ---- Encoding circuit and fidelity --------------------------------------------------------

class TestEncodingCircuit:
    def test_two_qubits(self):
        circuit = Quantum_SVR.cir_real([0, 1], [0.25, -1.5])
        assert gate_list(circuit) == [("H", [0], []), ("H", [1], []), ("RY", [0], [0.25]), ("RY", [1], [-1.5]),
                                      ("CZ", [0, 1], []), ("RX", [0], [-1.5]), ("RX", [1], [0.25])]

    def test_three_qubits_reverse_the_rx_features(self, model):
        circuit = model.cir_real([4, 2, 7], np.array([0.1, 0.2, 0.3, 0.4]))
        assert gate_list(circuit) == [("H", [4], []), ("H", [2], []), ("H", [7], []),
                                      ("RY", [4], [0.1]), ("RY", [2], [0.2]), ("RY", [7], [0.3]),
                                      ("CZ", [4, 2], []),
                                      ("RX", [4], [0.3]), ("RX", [2], [0.2]), ("RX", [7], [0.1])]

    @pytest.mark.parametrize("qb, cs, error, message", [
        ([0], [0.1], IndexError, "list index out of range"),
        ([0, 1], np.array([0.1]), IndexError, "index 1 is out of bounds for axis 0 with size 1"),
    ])
    def test_too_few_qubits_or_features(self, qb, cs, error, message):
        with pytest.raises(error, match=f"^{message}$"):
            Quantum_SVR.cir_real(qb, cs)


class TestFidelity:
    def test_matches_dense_states(self, model, points):
        for x, y in zip(*points):
            value = model.dist(x, y)
            assert type(value) is float
            assert value == pytest.approx(fidelity(x, y), abs=1e-12)

    def test_identical_symmetric_and_first_two_features_only(self, model):
        x, y = np.array([0.7, -1.1, 5.0]), np.array([1.9, 0.4, -3.0])
        assert model.dist(x, x) == pytest.approx(1.0, abs=1e-12)
        assert model.dist(x, y) == pytest.approx(model.dist(y, x), abs=1e-12)
        assert model.dist(x, y) == pytest.approx(model.dist(x[:2], list(y[:2])), abs=1e-12)

    def test_dist_builds_both_circuits_through_the_object(self, model):
        calls = []

        class Recording(Quantum_SVR):
            @staticmethod
            def cir_real(qb, cs):
                calls.append((list(qb), list(cs)))
                return Quantum_SVR.cir_real(qb, cs)

        recording = Recording.__new__(Recording)
        recording.dist([0.1, 0.2], [0.3, 0.4])
        assert calls == [([0, 1], [0.1, 0.2]), ([0, 1], [0.3, 0.4])]


# ---- Kernel matrix ------------------------------------------------------------------------

class TestKernelMatrix:
    def test_k_kernel_calls_dist_once_per_entry_in_row_major_order(self, points):
        calls = []

        class Recording(Quantum_SVR):
            def dist(self, x, y):
                calls.append((tuple(x), tuple(y)))
                return 0.5

        xs, ys = points
        kernel = Recording.__new__(Recording).k_kernel(xs[:3], ys[:2])
        assert calls == [(tuple(x), tuple(y)) for x in xs[:3] for y in ys[:2]]
        assert kernel.dtype == np.float64 and kernel.tolist() == [[0.5, 0.5]] * 3

    @pytest.mark.parametrize("shape_x, shape_y", [((7, 2), (5, 2)), ((4, 3), (6, 3)), ((0, 2), (3, 2)),
                                                  ((3, 2), (0, 2))])
    def test_both_roads_match_the_dense_kernel(self, model, shape_x, shape_y):
        rng = np.random.default_rng(sum(shape_x + shape_y))
        xs, ys = rng.normal(size=shape_x) * 2, rng.normal(size=shape_y) * 2
        direct = model.k_kernel(xs, ys)
        entry_wise = EntryWise.__new__(EntryWise).k_kernel(xs, ys)
        assert direct.shape == entry_wise.shape == (shape_x[0], shape_y[0])
        assert direct.dtype == entry_wise.dtype == np.float64
        np.testing.assert_allclose(direct, entry_wise, atol=1e-13)
        np.testing.assert_allclose(direct, reference_kernel(xs, ys), atol=1e-12)

    def test_runs_no_circuit_while_dist_and_the_globals_are_the_originals(self, monkeypatch, model, points):
        runs = []
        run = core.CPUQVM.run
        monkeypatch.setattr(core.CPUQVM, "run", lambda qvm, *args: runs.append(1) or run(qvm, *args))
        model.k_kernel(*points)
        assert runs == []
        EntryWise.__new__(EntryWise).k_kernel(*points)
        assert len(runs) == 7 * 5

    def test_a_set_with_itself_has_a_unit_diagonal(self, model, points):
        kernel = model.k_kernel(points[0], points[0])
        np.testing.assert_allclose(np.diag(kernel), 1.0, atol=1e-12)
        np.testing.assert_allclose(kernel, kernel.T, atol=1e-12)

    @pytest.mark.parametrize("name", ["CPUQVM", "QProg", "QCircuit", "H", "RY", "RX", "CZ",
                                      "parse_quantum_result_dict"])
    def test_a_replaced_global_is_used_for_every_entry(self, monkeypatch, model, points, name):
        calls = []
        original = getattr(QSVR, name)

        def wrapper(*args, **kwargs):
            calls.append(name)
            return original(*args, **kwargs)

        monkeypatch.setattr(QSVR, name, wrapper)
        xs, ys = points
        kernel = model.k_kernel(xs, ys)
        assert len(calls) >= xs.shape[0] * ys.shape[0]
        np.testing.assert_allclose(kernel, reference_kernel(xs, ys), atol=1e-12)

    def test_a_replaced_sum_in_the_toolkit_is_used_for_every_entry(self, monkeypatch, model, points):
        calls = []
        monkeypatch.setattr(plugin, "sum", lambda values: calls.append(1) or sum(values), raising=False)
        xs, ys = points
        kernel = model.k_kernel(xs, ys)
        assert len(calls) == xs.shape[0] * ys.shape[0]
        np.testing.assert_allclose(kernel, reference_kernel(xs, ys), atol=1e-12)

    def test_a_replaced_cir_real_is_used(self, points):
        class Shifted(Quantum_SVR):
            @staticmethod
            def cir_real(qb, cs):
                return Quantum_SVR.cir_real(qb, [cs[0] + 1.0, cs[1]])

        xs, ys = points
        shift = np.array([1.0, 0.0])
        kernel = Shifted.__new__(Shifted).k_kernel(xs, ys)
        np.testing.assert_allclose(kernel, reference_kernel(xs + shift, ys + shift), atol=1e-12)

    def test_an_instance_dist_is_used(self, model, points):
        model.dist = lambda x, y: 0.25
        assert model.k_kernel(*points).tolist() == [[0.25] * 5] * 7

    @pytest.mark.parametrize("bad", [np.nan, np.inf])
    def test_features_that_are_not_finite_fail_as_the_entrywise_road(self, model, points, bad):
        xs, ys = points[0].copy(), points[1]
        xs[3, 1] = bad
        with pytest.raises(ValueError) as entry_wise:
            EntryWise.__new__(EntryWise).k_kernel(xs, ys)
        with pytest.raises(ValueError) as direct:
            model.k_kernel(xs, ys)
        assert str(direct.value) == str(entry_wise.value)

    @pytest.mark.parametrize("value", [np.nan, np.inf, -np.inf])
    @pytest.mark.parametrize("where", [("X", 0), ("X", 1), ("Y", 0), ("Y", 1)])
    def test_features_that_are_not_finite_on_both_roads(self, model, points, value, where):
        """The same error (the toolkit parser's) and the same warnings on both roads."""
        xs, ys = points[0].copy(), points[1].copy()
        (xs if where[0] == "X" else ys)[2, where[1]] = value
        direct = kernel_with_warnings(model, xs, ys)
        assert kernel_with_warnings(EntryWise.__new__(EntryWise), xs, ys) == direct
        assert direct[0] == (ValueError, "测量概率总和为nan，不符合归一化条件（应为1.0）")

    def test_a_third_feature_is_never_read(self, model, points):
        xs = np.column_stack([points[0], np.full(7, np.nan)])
        np.testing.assert_allclose(model.k_kernel(xs, points[1]), reference_kernel(points[0], points[1]),
                                   atol=1e-12)

    # np.zeros is looked up at call time: the matrix it makes is written in place only when it
    # has the rows' shape in C order.
    def test_a_fortran_order_matrix_from_a_replaced_np_zeros_gets_every_entry(self, monkeypatch, model, points):
        """Its flattened copy was written instead, and a matrix of zeros came back."""
        xs, ys = points
        expected = reference_kernel(xs, ys)
        zeros = np.zeros
        monkeypatch.setattr(np, "zeros", lambda shape: zeros(shape, order="F"))
        np.testing.assert_allclose(model.k_kernel(xs, ys), expected, atol=1e-12)

    def test_a_matrix_of_another_shape_from_a_replaced_np_zeros_fails_as_the_entry_wise_road(self, monkeypatch,
                                                                                            model, points):
        """The same number of entries was filled row by row, each in another place."""
        zeros = np.zeros
        monkeypatch.setattr(np, "zeros", lambda shape: zeros(shape[::-1]))
        for road in (EntryWise.__new__(EntryWise), model):
            with pytest.raises(IndexError) as caught:
                road.k_kernel(*points)
            assert str(caught.value) == "index 5 is out of bounds for axis 0 with size 5"

    def test_lists_of_rows(self, model, points):
        xs, ys = points
        np.testing.assert_allclose(model.k_kernel(xs.tolist(), [tuple(y) for y in ys]),
                                   reference_kernel(xs, ys), atol=1e-12)


# ---- The model ----------------------------------------------------------------------------

class Recorder:
    """Replaces a scikit-learn class in the module by a factory of the real thing, recording
    how each object was made and, for regressors, the points last predicted."""

    def __init__(self, monkeypatch, name):
        self.made = []
        cls = getattr(QSVR, name)

        def make(*args, **kwargs):
            self.made.append((args, kwargs))
            made = cls(*args, **kwargs)
            if hasattr(made, "predict"):
                predict = made.predict

                def recorded(points):
                    self.predicted = np.array(points)
                    return predict(points)

                made.predict = recorded
            return made

        monkeypatch.setattr(QSVR, name, make)


class TestFeatures:
    def test_one_column_gets_a_zero_column(self):
        x = np.array([[1.0], [2.0], [4.0], [8.0]])
        model = Quantum_SVR(x, [1, 2, 3, 4])
        expected = np.hstack([StandardScaler().fit_transform(x), np.zeros((4, 1))])
        assert model.x.dtype == np.float64 and np.array_equal(model.x, expected)

    @pytest.mark.parametrize("columns", [2, 5])
    def test_two_or_more_columns_become_two_principal_components(self, columns):
        x = np.random.default_rng(columns).normal(size=(10, columns)) * np.arange(1, columns + 1)
        model = Quantum_SVR(x, np.zeros(10))
        expected = PCA(n_components=2).fit_transform(StandardScaler().fit_transform(x))
        assert model.x.shape == (10, 2)
        np.testing.assert_allclose(model.x, expected, atol=1e-12)

    def test_targets_are_kept_as_given_and_the_object_holds_only_x_and_y(self):
        y = [3, 1, 2]
        model = Quantum_SVR(np.array([[1.0, 2.0], [2.0, 0.5], [0.0, 1.0]]), y)
        assert model.y is y and list(vars(model)) == ["x", "y"]

    def test_scikit_learn_calls(self, monkeypatch):
        scalers, reductions = Recorder(monkeypatch, "StandardScaler"), Recorder(monkeypatch, "PCA")
        Quantum_SVR(np.random.default_rng(1).normal(size=(6, 3)), np.zeros(6))
        assert scalers.made == [((), {})] and reductions.made == [((), {"n_components": 2})]
        Quantum_SVR(np.ones((3, 1)) * [[1], [2], [3]], np.zeros(3))
        assert len(scalers.made) == 2 and len(reductions.made) == 1


class TestFit:
    def test_get_res_is_scikit_learns_svr_with_the_fidelity_kernel(self, model, monkeypatch):
        regressors = Recorder(monkeypatch, "SVR")
        predictions, targets = model.get_res()
        assert targets is model.y
        assert regressors.made == [((), {"kernel": model.k_kernel, "gamma": 0.1})]
        expected = SVR(kernel=reference_kernel, gamma=0.1).fit(model.x, model.y).predict(model.x)
        np.testing.assert_allclose(predictions, expected, atol=1e-8)
        model.get_res()
        assert len(regressors.made) == 2

    def test_get_res_takes_the_entrywise_road_when_dist_is_replaced(self, model):
        entry_wise = EntryWise.__new__(EntryWise)
        vars(entry_wise).update(vars(model))
        np.testing.assert_allclose(entry_wise.get_res()[0], model.get_res()[0], atol=1e-8)

    def test_numpys_generator_sees_only_scikit_learns_own_draws(self, model):
        # SVR.fit seeds libsvm from numpy's global generator; the model draws nothing more.
        def state_after(work):
            np.random.seed(17)
            work()
            return np.random.get_state()

        ours = state_after(model.get_res)
        plain = state_after(lambda: SVR(kernel=reference_kernel, gamma=0.1).fit(model.x, model.y).predict(model.x))
        assert np.array_equal(ours[1], plain[1]) and ours[2:] == plain[2:]


class TestPlot:
    def test_show_res_draws_a_new_figure_each_call(self, model, monkeypatch):
        shown = []
        monkeypatch.setattr(plt, "show", lambda *args, **kwargs: shown.append(plt.gcf()))
        regressors = Recorder(monkeypatch, "SVR")
        try:
            assert model.show_res() is None
            first = shown[-1]
            model.show_res()
            assert len(shown) == 2 and shown[1] is not first
            assert len(regressors.made) == 2
            figure = shown[1]
            assert tuple(figure.get_size_inches()) == (10, 7)
            (ax,) = figure.axes
            assert ax.name == "3d"
            assert (ax.get_title(), ax.get_xlabel(), ax.get_ylabel(), ax.get_zlabel()) == \
                ("SVR with 2-Dimensional Input", "X[:, 0]", "X[:, 1]", "y")
            assert ax.get_legend() is None
            scatter, surface = ax.collections
            assert scatter.get_label() == "data" and surface.get_label() == "SVR prediction"
            np.testing.assert_allclose(scatter.get_facecolor()[0][:3], (1.0, 140 / 255, 0.0))
            # The surface is shaded: navy darkened or lightened, red and green stay 0.
            assert surface.get_alpha() == 0.5
            assert np.all(surface.get_facecolor()[:, :2] == 0) and np.all(surface.get_facecolor()[:, 2] > 0)
            axis0 = np.linspace(model.x[:, 0].min(), model.x[:, 0].max(), 30)
            axis1 = np.linspace(model.x[:, 1].min(), model.x[:, 1].max(), 30)
            x0, x1 = np.meshgrid(axis0, axis1)
            np.testing.assert_array_equal(regressors.predicted, np.c_[x0.ravel(), x1.ravel()])
        finally:
            plt.close("all")


def test_demonstration_block_runs_when_loaded_as_main():
    script = textwrap.dedent("""
        import importlib.util
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import numpy as np

        shown = []
        plt.show = lambda *args, **kwargs: shown.append(plt.gcf())
        located = importlib.util.find_spec("vorededo_zaz.QSVR.QSVR")
        module = importlib.util.module_from_spec(located)
        module.__name__ = "__main__"
        np.random.seed(3)
        located.loader.exec_module(module)
        np.random.seed(3)
        X = 10 * np.random.rand(100, 2)
        assert (module.n_samples, module.n_features) == (100, 2)
        assert np.array_equal(module.X, X)
        assert np.array_equal(module.y, 2 * np.sin(X[:, 0]) + 1.5 * np.cos(X[:, 1]))
        assert [f.axes[0].get_title() for f in shown] == ["SVR with 2-Dimensional Input"]
        print("shown")
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "shown\n"


def test_importing_runs_no_demonstration():
    assert not {"n_samples", "n_features", "y"} & set(vars(QSVR))
    assert QSVR.X is core.X                   # the gate the toolkit passes on, not data


def test_the_entry_by_entry_kernel_stops_on_ctrl_c():
    """float32 data take the road through dist: a million circuit runs."""
    setup = """
import numpy as np
from vorededo_zaz.QSVR.QSVR import Quantum_SVR
model = Quantum_SVR(np.arange(8.0).reshape(4, 2), np.arange(4.0))
x = np.random.default_rng(1).uniform(0, 1, (1000, 2)).astype(np.float32)
"""
    printed = stops_on_sigint(setup, "model.k_kernel(x, x)", "print(model.k_kernel(x[:1], x[:1]), x.dtype, x.shape)")
    assert printed == "[[1.]] float32 (1000, 2)\n"
