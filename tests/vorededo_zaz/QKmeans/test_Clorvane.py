"""Swap-test k-means: the module frame, the swap-test distance against its closed form and a
dense simulation (statistically, with the SDK's seed), and the k-means fit."""
import copy
import inspect
import subprocess
import sys
import warnings

import numpy as np
import pytest

import pytarnix3.core as sdk
from child_interpreter import run_script
from interruption import stops_on_sigint
from pytarnix3.core import set_random_seed
from vorededo_zaz.QKmeans import Clorvane as module
from vorededo_zaz.QKmeans.Clorvane import Clorvane, _ClorvaneCircuit, _point_centroid_distances

LINE = "CALCULATE ERROR!RECALCULATE!\n"
SDK_NAMES = ["CPUQVM", "QCircuit", "QProg", "SWAP", "U3", "H", "measure", "draw_qprog"]


def angle(value):
    return (value + 1) * np.pi / 2


def closed_form(theta0, phi0, theta, phi):
    return (1 - np.cos(theta0) * np.cos(theta) - np.sin(theta0) * np.sin(theta) * np.cos(phi - phi0)) / 4


def dense_swap_test(theta0, phi0, theta, phi):
    """P(ancilla reads 1) of the swap test, simulated with numpy on three qubits."""

    def state(t, p):
        return np.array([np.cos(t / 2), np.exp(1j * p) * np.sin(t / 2)])

    plus = np.array([1, 1]) / np.sqrt(2)
    psi = np.einsum("a,b,c->abc", plus, state(theta, phi), state(theta0, phi0))  # axes: q2, q1, q0
    psi[1] = psi[1].T  # the exchange where the ancilla is 1
    minus_part = (psi[0] - psi[1]) / np.sqrt(2)
    return float(np.sum(abs(minus_part) ** 2))


def assert_binomial_mean(frequencies, p, shots_each=1024):
    """The mean of independent Binomial(shots, p)/shots frequencies lies within 5 sigma of p."""
    p = min(max(p, 0.0), 1.0)  # the closed form may round just below 0
    sigma = np.sqrt(p * (1 - p) / (shots_each * len(frequencies)))
    assert abs(np.mean(frequencies) - p) <= 5 * sigma + 1e-12


ANGLES = [
    (0.3, 1.2, 2.1, -0.4),
    (np.pi / 2, 0.0, np.pi / 2, np.pi),
    (0.0, 0.5, np.pi, 2.0),
    (1.0, 1.0, 1.0, 1.0),
    (2.5, -1.0, 0.7, 3.0),
]


@pytest.fixture
def through_the_sdk(monkeypatch):
    """Forces the swap tests onto the SDK's own simulation by replacing CPUQVM with a subclass
    that records each run's shot count."""
    runs = []

    class Machine(sdk.CPUQVM):
        def run(self, prog, shots):
            runs.append((str(prog), shots))
            return super().run(prog, shots)

    monkeypatch.setattr(module, "CPUQVM", Machine)
    return runs


class TestModuleFrame:
    def test_names_are_bound_in_load_order(self):
        expected = ["np", "deepcopy", "pi", *SDK_NAMES, "_ClorvaneCircuit", "_point_centroid_distances", "Clorvane"]
        assert [name for name in vars(module) if not name.startswith("__")] == expected
        assert module.np is np and module.deepcopy is copy.deepcopy and module.pi is np.pi
        assert all(getattr(module, name) is getattr(sdk, name) for name in SDK_NAMES)

    def test_imports_no_sibling(self):
        code = "import sys, vorededo_zaz.QKmeans.Clorvane; print(sorted(m for m in sys.modules if m.startswith('vorededo_zaz')))"
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
        assert out.strip() == "['vorededo_zaz', 'vorededo_zaz.QKmeans', 'vorededo_zaz.QKmeans.Clorvane']"

    @pytest.mark.parametrize(
        "func, signature",
        [
            (_ClorvaneCircuit, "(theta0, phi0, theta, phi)"),
            (_point_centroid_distances, "(point, centroids, k)"),
            (Clorvane.__init__, "(self, k=2, tol=0.01)"),
            (Clorvane.fit, "(self, data)"),
        ],
    )
    def test_signatures(self, func, signature):
        assert str(inspect.signature(func)) == signature

    def test_plain_class(self):
        assert Clorvane.__bases__ == (object,) and Clorvane.__module__ == "vorededo_zaz.QKmeans.Clorvane"
        assert vars(Clorvane(5, 0.2)) == {"K": 5, "tol": 0.2}
        assert vars(Clorvane()) == {"K": 2, "tol": 0.01}


class TestSwapTest:
    @pytest.mark.parametrize("angles", ANGLES)
    def test_closed_form_is_the_dense_simulation(self, angles):
        assert closed_form(*angles) == pytest.approx(dense_swap_test(*angles), abs=1e-14)

    @pytest.mark.parametrize("road", ["direct", "sdk"])
    @pytest.mark.parametrize("angles", ANGLES)
    def test_frequencies_follow_the_closed_form(self, request, road, angles):
        if road == "sdk":
            request.getfixturevalue("through_the_sdk")
        set_random_seed(17)
        results = [_ClorvaneCircuit(*angles) for _ in range(40)]
        for result in results:
            assert type(result) is dict and list(result) == sorted(result) and set(result) <= {"0", "1"}
            assert sum(result.values()) == pytest.approx(1, abs=1e-15)
            assert all(value > 0 and (value * 1024).is_integer() for value in result.values())
        assert_binomial_mean([result.get("1", 0) for result in results], closed_form(*angles))

    def test_a_key_is_absent_when_no_shot_read_it(self):
        assert _ClorvaneCircuit(0.4, 1.0, 0.4, 1.0) == {"0": 1.0}
        assert _ClorvaneCircuit(0.0, 0.0, 0.0, 2.0) == {"0": 1.0}

    def test_the_sdk_seed_repeats_samples(self):
        set_random_seed(5)
        first = [_ClorvaneCircuit(*angles) for angles in ANGLES]
        set_random_seed(5)
        assert [_ClorvaneCircuit(*angles) for angles in ANGLES] == first

    def test_the_program_through_the_sdk(self, through_the_sdk, monkeypatch):
        drawn = []
        monkeypatch.setattr(module, "draw_qprog", lambda prog: drawn.append(str(prog)) or "ignored")
        _ClorvaneCircuit(0.5, 1.5, 2.5, 3.5)
        expected = [
            "H q[2]",
            "U3 q[0] (0.5, 1.5, 0)",
            "U3 q[1] (2.5, 3.5, 0)",
            "SWAP q[0], q[1] controlled by q[2]",
            "H q[2]",
            "MEASURE q[2] -> c[2]",
        ]
        [(text, shots)] = through_the_sdk
        assert shots == 1024 and drawn == [text]
        assert [line.strip() for line in text.splitlines()[1:]] == expected

    @pytest.mark.parametrize("name", SDK_NAMES)
    def test_replaced_sdk_globals_are_used(self, monkeypatch, name):
        calls = []
        original = getattr(module, name)
        monkeypatch.setattr(module, name, lambda *args: calls.append(1) or original(*args))
        result = _ClorvaneCircuit(0.3, 0.2, 0.3, 0.2)
        assert calls and result == {"0": 1.0}


class TestDistances:
    @staticmethod
    def recording_circuit(monkeypatch, results):
        calls = []

        def fake(theta0, phi0, theta, phi):
            calls.append((theta0, phi0, theta, phi))
            return results[len(calls) - 1]

        monkeypatch.setattr(module, "_ClorvaneCircuit", fake)
        return calls

    def test_angles_and_entries(self, monkeypatch):
        point = np.array([0.2, -0.6, 9.0])
        centroids = np.array([[0.1, 0.4, 9.0], [-1.0, 1.0, 9.0], [0.7, 0.3, 9.0], [np.nan, np.nan, np.nan]])
        calls = self.recording_circuit(monkeypatch, [{"0": 0.75, "1": 0.25}, {"0": 1.0}, {"1": 1.0}])
        entries = _point_centroid_distances(point, centroids, 3)
        assert entries == [0.25, 0, 1.0] and type(entries) is list and type(entries[1]) is int
        assert calls == [(angle(-0.6), angle(0.2), angle(row[1]), angle(row[0])) for row in centroids[:3]]

    def test_features_are_read_first_features_first(self, monkeypatch):
        reads = []

        class Row:
            def __init__(self, name, values):
                self.name, self.values = name, values

            def __getitem__(self, i):
                reads.append((self.name, i))
                return self.values[i]

        class Rows:
            def __getitem__(self, i):
                return Row(f"c{i}", [0.1 * i, -0.1 * i])

        self.recording_circuit(monkeypatch, [{"0": 1.0}] * 2)
        _point_centroid_distances(Row("p", [0.5, 0.5]), Rows(), 2)
        assert reads == [("p", 0), ("c0", 0), ("c1", 0), ("p", 1), ("c0", 1), ("c1", 1)]

    def test_no_centre_runs_nothing_but_reads_the_point(self, monkeypatch):
        calls = self.recording_circuit(monkeypatch, [])
        assert _point_centroid_distances([0.1, 0.2], [], 0) == []
        assert calls == []
        with pytest.raises(IndexError):
            _point_centroid_distances([0.1], [], 0)

    def test_a_replaced_pi_is_used(self, monkeypatch):
        monkeypatch.setattr(module, "pi", 0.0)  # every state becomes |0>
        assert _point_centroid_distances([0.3, -0.9], [[-0.8, 0.9], [0.5, 0.5]], 2) == [0, 0]

    @pytest.mark.parametrize(
        "point, centre",
        [
            ([0.3, -0.2], [0.3, -0.2]),
            ([-0.7, -1.0], [0.9, -1.0]),  # both |0>
            ([-0.7, 1.0], [0.9, 1.0]),  # both |1> up to a phase
            ([0.5, -1.0], [0.1, 3.0]),  # an angle of 2 pi is |0> again
        ],
    )
    def test_equal_states_give_the_int_zero(self, point, centre):
        for _ in range(20):
            [entry] = _point_centroid_distances(point, [centre], 1)
            assert entry == 0 and type(entry) is int

    @pytest.mark.parametrize("road", ["direct", "sdk"])
    def test_entries_follow_the_closed_form(self, request, road):
        if road == "sdk":
            request.getfixturevalue("through_the_sdk")
        point = np.array([0.25, -0.5])
        centroids = np.array([[0.9, 0.8], [-0.4, -1.0], [0.0, 1.0], [0.25, -0.5]])
        set_random_seed(3)
        entries = np.array([_point_centroid_distances(point, centroids, 4) for _ in range(30)])
        for i, centre in enumerate(centroids):
            p = closed_form(angle(point[1]), angle(point[0]), angle(centre[1]), angle(centre[0]))
            assert_binomial_mean(entries[:, i], p)


NON_FINITE = [np.nan, np.inf, -np.inf]
SAMPLING_ERROR = "cannot sample a state whose probabilities are not finite"


def outcome(call):
    """What a call gives: its result, or its error's type and text."""
    try:
        return call()
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return type(error), str(error)


class TestNonFiniteInputOnBothRoads:
    """The direct draw stands for the SDK's simulation also where that simulation fails: a
    NaN or infinite angle, or a feature whose angle overflows, is refused alike."""

    @staticmethod
    def on_both_roads(request, call):
        direct = outcome(call)
        request.getfixturevalue("through_the_sdk")
        return direct, outcome(call)

    @pytest.mark.parametrize("value", NON_FINITE)
    @pytest.mark.parametrize("position", range(4))
    def test_swap_test(self, request, position, value):
        angles = [0.3, 1.2, 2.1, -0.4]
        angles[position] = value
        direct, sdk_road = self.on_both_roads(request, lambda: _ClorvaneCircuit(*angles))
        assert direct == sdk_road == (ValueError, SAMPLING_ERROR)

    @pytest.mark.parametrize(
        "point, centres",
        [
            ([0.1, 1.2e308], [[0.1, 0.0]]),  # finite, but its angle overflows
            ([-1.2e308, 0.5], [[0.1, 0.0]]),
            ([0.1, 0.2], [[0.3, 0.4], [0.1, 1.2e308]]),
            *[([value, 0.2], [[0.3, 0.4]]) for value in NON_FINITE],
            *[([0.1, 0.2], [[0.3, value]]) for value in NON_FINITE],
            *[(np.array([0.1, value]), np.array([[0.3, 0.4]])) for value in NON_FINITE],
        ],
    )
    def test_distances(self, request, point, centres):
        direct, sdk_road = self.on_both_roads(request, lambda: _point_centroid_distances(point, centres, len(centres)))
        assert direct == sdk_road == (ValueError, SAMPLING_ERROR)


def two_groups(n, seed):
    rng = np.random.default_rng(seed)
    first = rng.normal([-0.7, -0.6], 0.05, size=(n // 2, 2))
    second = rng.normal([0.6, 0.7], 0.05, size=(n - n // 2, 2))
    return np.vstack([first, second])


def initial_centres(data, k, seed):
    np.random.seed(seed)
    return np.random.randn(k, data.shape[1]) * np.std(data, axis=0) + np.mean(data, axis=0)


@pytest.fixture
def scripted(monkeypatch):
    """Replaces the distance function by one that hands out scripted label rows: each
    assignment takes the next entry of `labels`, one label per data row."""

    def install(labels, k):
        calls = []
        rows_per_assignment = len(labels[0])

        def fake(point, centroids, kk):
            assignment = labels[len(calls) // rows_per_assignment]
            label = assignment[len(calls) % rows_per_assignment]
            calls.append((point, np.array(centroids), kk))  # a copy: the fit updates its centres in place
            return [0.0 if i == label else 0.5 for i in range(k)]

        monkeypatch.setattr(module, "_point_centroid_distances", fake)
        return calls

    return install


class TestFit:
    def test_a_tolerance_above_one_returns_the_random_centres(self, scripted, capsys):
        data = two_groups(10, 0)
        calls = scripted([[0] * 10], 3)
        expected = initial_centres(data, 3, 4)
        following = np.random.random()
        np.random.seed(4)
        centres, clusters = Clorvane(3, 2).fit(data)
        np.testing.assert_array_equal(centres, expected)
        assert clusters is None and calls == [] and capsys.readouterr().out == ""
        assert np.random.random() == following

    def test_one_cluster_is_the_column_means(self):
        data = np.random.default_rng(1).normal(size=(12, 3))
        centres, clusters = Clorvane(1, 0.5).fit(data)
        np.testing.assert_allclose(centres, [np.mean(data, axis=0)], atol=1e-15)
        np.testing.assert_array_equal(clusters, np.zeros(12, dtype=int))
        assert clusters.dtype.kind == "i"

    @pytest.mark.parametrize("seed", range(3))
    def test_two_groups_are_recovered(self, seed):
        data = two_groups(40, seed)
        set_random_seed(seed)
        np.random.seed(seed)
        centres, clusters = Clorvane(2, 0.01).fit(data)
        assert len(set(clusters[:20])) == 1 and len(set(clusters[20:])) == 1 and clusters[0] != clusters[20]
        for label in (0, 1):
            np.testing.assert_allclose(centres[label], np.mean(data[clusters == label], axis=0), atol=1e-15)

    def test_extra_columns_are_averaged_but_not_compared(self, monkeypatch):
        data = np.hstack([two_groups(20, 5), np.random.default_rng(5).normal(size=(20, 2)) * 100])
        seen = []
        original = module._point_centroid_distances
        monkeypatch.setattr(module, "_point_centroid_distances",
                            lambda x, c, k: seen.append((x.shape, c.shape)) or original(x, c, k))
        set_random_seed(5)
        np.random.seed(5)
        centres, clusters = Clorvane(2, 0.01).fit(data)
        assert centres.shape == (2, 4) and set(seen) == {((4,), (2, 4))}
        assert len(set(clusters[:10])) == 1 and len(set(clusters[10:])) == 1
        for label in (0, 1):
            np.testing.assert_allclose(centres[label], np.mean(data[clusters == label], axis=0), atol=1e-12)

    def test_an_empty_cluster_prints_and_redraws(self, scripted, capsys):
        data = np.array([[0.1, 0.2], [0.3, 0.1], [-0.5, -0.4], [-0.6, -0.2]])
        calls = scripted([[0, 0, 0, 0], [0, 0, 1, 1], [0, 0, 1, 1]], 2)
        np.random.seed(8)
        centres, clusters = Clorvane(2, 0.01).fit(data)
        assert capsys.readouterr().out == LINE
        np.random.seed(8)
        np.random.randn(2, 2)
        np.random.randn(2, 2)
        following = np.random.random()
        np.random.seed(8)
        first_draw = np.random.randn(2, 2) * np.std(data, axis=0) + np.mean(data, axis=0)
        redraw = np.random.randn(2, 2) * np.std(data, axis=0) + np.mean(data, axis=0)
        assert np.random.random() == following  # the two draws and nothing else
        np.testing.assert_array_equal(calls[0][1], first_draw)
        np.testing.assert_array_equal(calls[4][1], redraw)
        assert len(calls) == 12 and all(k == 2 for _, _, k in calls)
        np.testing.assert_array_equal(clusters, [0, 0, 1, 1])
        np.testing.assert_allclose(centres, [np.mean(data[:2], axis=0), np.mean(data[2:], axis=0)])

    def test_alternating_assignments_stop_on_equal_shifts(self, scripted):
        data = np.array([[0.0, 0.0], [1.0, 0.0], [0.0, 1.0], [1.0, 1.0]])
        a, b = [0, 0, 1, 1], [0, 1, 0, 1]
        calls = scripted([a, b, a, b, a], 2)
        np.random.seed(0)
        centres, clusters = Clorvane(2, 0.01).fit(data)
        # shifts: |means(a) - start|, then |means(b) - means(a)| twice: equal, so the loop ends
        # at its test after the third update, with the labels of the third assignment.
        assert len(calls) == 12
        np.testing.assert_array_equal(clusters, a)
        np.testing.assert_allclose(centres, [[0.5, 0.0], [0.5, 1.0]])

    def test_centres_passed_are_the_current_ones(self, scripted):
        data = np.array([[0.0, 0.0], [1.0, 0.0], [0.0, 1.0], [1.0, 1.0]])
        calls = scripted([[0, 0, 1, 1]] * 3, 2)
        np.random.seed(0)
        Clorvane(2, 0.01).fit(data)
        assert len(calls) == 8
        np.testing.assert_array_equal(calls[4][1], [[0.5, 0.0], [0.5, 1.0]])
        assert [row.tolist() for row, _, _ in calls[:4]] == data.tolist()

    @pytest.mark.parametrize("k, error", [(0, "attempt to get argmin of an empty sequence"),
                                          (-1, "negative dimensions are not allowed")])
    def test_numpy_errors_for_fewer_than_one_cluster(self, k, error):
        with pytest.raises(ValueError, match=error):
            Clorvane(k, 0.01).fit(two_groups(6, 0))

    @pytest.mark.parametrize(
        "data, error",
        [([[0.1, 0.2], [0.3, 0.4]], AttributeError), (np.zeros((4, 1)), IndexError), (np.zeros(4), IndexError)],
    )
    def test_unusable_data(self, data, error):
        with pytest.raises(error):
            Clorvane(1, 0.5).fit(data)

    def test_fit_leaves_the_object_unchanged(self):
        model = Clorvane(2, 0.01)
        model.fit(two_groups(10, 2))
        assert vars(model) == {"K": 2, "tol": 0.01}


class TestFitRefusals:
    """Inputs that would keep the loop running for ever are refused."""

    @pytest.mark.parametrize("tol", [-0.01, -1, -np.inf, np.nan, np.float64("nan"), np.float32("nan")])
    def test_negative_or_nan_tolerance(self, tol):
        state = np.random.get_state()[1].copy()
        with pytest.raises(ValueError) as caught:
            Clorvane(2, tol).fit(None)
        assert str(caught.value) == f"tol must be non-negative, got {tol}"
        np.testing.assert_array_equal(np.random.get_state()[1], state)

    @pytest.mark.parametrize("k, tol", [(2, 0.01), (5, 0.01), (2, 2), (1, 0.5)])
    @pytest.mark.parametrize("columns", [2, 3])
    def test_data_without_rows_are_refused_before_their_statistics(self, k, tol, columns, capsys):
        state = np.random.get_state()[1].copy()
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # numpy's warnings on the mean of nothing
            with pytest.raises(ValueError) as caught:
                Clorvane(k, tol).fit(np.zeros((0, columns)))
        assert str(caught.value) == f"cannot split 0 rows into {k} non-empty clusters"
        np.testing.assert_array_equal(np.random.get_state()[1], state)
        assert capsys.readouterr().out == ""

    def test_more_clusters_than_rows(self, scripted, capsys):
        data = np.array([[0.1, 0.2], [0.3, 0.4]])
        calls = scripted([[0, 1]], 3)
        np.random.seed(2)
        with pytest.raises(ValueError) as caught:
            Clorvane(3, 0.01).fit(data)
        assert str(caught.value) == "cannot split 2 rows into 3 non-empty clusters"
        assert calls == [] and capsys.readouterr().out == ""
        np.random.seed(2)
        np.random.randn(3, 2)
        following = np.random.random()
        np.random.seed(2)
        with pytest.raises(ValueError):
            Clorvane(3, 0.01).fit(data)
        assert np.random.random() == following  # the initial centres were drawn
        centres, clusters = Clorvane(3, 1.5).fit(data)
        assert centres.shape == (3, 2) and clusters is None

    @pytest.mark.parametrize(
        "data",
        [
            np.tile([0.3, -0.2], (5, 1)),
            np.column_stack([np.linspace(-0.9, 0.9, 6), -np.ones(6)]),
            np.column_stack([np.linspace(-0.9, 0.9, 6), np.ones(6)]),
        ],
        ids=["equal rows", "second feature -1", "second feature 1"],
    )
    def test_data_where_every_distance_ties(self, data, capsys):
        with pytest.raises(ValueError) as caught:
            Clorvane(2, 0.01).fit(data)
        assert str(caught.value) == (
            "1000 assignments in a row left a cluster empty: the data cannot be split into 2 clusters "
            "by their first two features"
        )
        assert capsys.readouterr().out == LINE * 1000

    def test_only_consecutive_failures_count(self, scripted, capsys):
        data = np.array([[0.0, 0.0], [1.0, 1.0]])
        calls = scripted([[0, 0]] * 999 + [[0, 1]] + [[0, 0]] * 999 + [[0, 1]] * 2, 2)
        np.random.seed(0)
        centres, clusters = Clorvane(2, 0.01).fit(data)
        assert capsys.readouterr().out == LINE * 1998
        np.testing.assert_array_equal(clusters, [0, 1])
        assert len(calls) == 2 * 2001

    @pytest.mark.parametrize("last, refused", [([0, 1], False), ([0, 0], True)],
                             ids=["settles after 9999", "refused at 10000"])
    def test_failures_are_also_counted_over_the_whole_fit(self, scripted, capsys, last, refused):
        """Rounds of nine empty-cluster assignments and a split that the next redraw undoes make
        9999 failures, never 1000 in a row; then a split whose centres stay put settles the fit,
        and one more failure is the 10000th."""
        data = np.array([[0.0, 0.0], [1.0, 1.0]])
        calls = scripted(([[0, 0]] * 9 + [[0, 1]]) * 1111 + [last], 2)
        np.random.seed(0)
        if refused:
            with pytest.raises(ValueError) as caught:
                Clorvane(2, 1e-9).fit(data)
            assert str(caught.value) == (
                "10000 assignments in one fit left a cluster empty: the data cannot be split into 2 clusters "
                "by their first two features"
            )
        else:
            centres, clusters = Clorvane(2, 1e-9).fit(data)
            np.testing.assert_array_equal(clusters, [0, 1])
            np.testing.assert_array_equal(centres, data)
        assert capsys.readouterr().out == LINE * (9999 + refused)
        assert len(calls) == 2 * (11110 + 1)
        following = np.random.random()
        np.random.seed(0)
        for _ in range(1 + 9999):  # the first centres and a redraw for each failure but the last
            np.random.randn(2, 2)
        assert np.random.random() == following

    @pytest.mark.parametrize("value", [1e8, 1e3])
    def test_rows_the_swap_tests_cannot_tell_apart_end_the_fit(self, value):
        """[v, 0] and [-v, 0] map to one state for these v: each split comes from the tests'
        sampling alone and the next assignment, on its means, leaves a cluster empty again.
        The fit used to redraw for ever; a child interpreter keeps a regression from hanging
        the suite."""
        code = f"""
import contextlib, io
import numpy as np
from vorededo_zaz.QKmeans.Clorvane import Clorvane
data = np.array([[{value!r}, 0], [{-value!r}, 0], [{value!r}, 0], [{-value!r}, 0]])
for seed in range(3):
    np.random.seed(seed)
    out = io.StringIO()
    try:
        with contextlib.redirect_stdout(out):
            Clorvane(k=2).fit(data)
    except ValueError as error:
        print(out.getvalue() == {LINE!r} * 10000, error)
"""
        returncode, out, err = run_script(code)
        assert returncode == 0, err
        assert out == (
            "True 10000 assignments in one fit left a cluster empty: the data cannot be split into 2 clusters "
            "by their first two features\n"
        ) * 3

    @pytest.mark.parametrize("dtype", [np.float64, np.float32, object])
    @pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf])
    @pytest.mark.parametrize("where", [(3, 1), (0, 0), (5, 2)])
    def test_non_finite_data(self, bad, where, dtype):
        data = np.hstack([two_groups(6, 1), np.ones((6, 1))]).astype(dtype)
        data[where] = bad
        state = np.random.get_state()[1].copy()
        with pytest.raises(ValueError) as caught:
            Clorvane(2, 0.01).fit(data)
        assert str(caught.value) == "data must hold finite numbers only, got NaN or inf"
        np.testing.assert_array_equal(np.random.get_state()[1], state)

    @pytest.mark.parametrize(
        "data", [np.array([[1e308, 1e308]]), np.array([[3e38, 3e38]], np.float32)], ids=["float64", "float32"]
    )
    def test_finite_data_whose_sum_overflows_are_accepted(self, data):
        """The fit goes on to draw its centre: the one row itself. At this size the norm of
        the centres plus 1 rounds to the norm (or overflows), so no iteration runs."""
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)  # numpy's overflow of the sums
            assert not np.isfinite(np.sum(data))
            centres, clusters = Clorvane(1, 0.01).fit(data)
        np.testing.assert_array_equal(centres, data.astype(float))
        assert clusters is None

    def test_finite_object_data_meet_numpy_as_they_did(self):
        data = np.array(two_groups(6, 2), dtype=object)
        with pytest.raises(TypeError) as expected:
            np.std(data, axis=0)
        with pytest.raises(TypeError) as caught:
            Clorvane(2, 0.01).fit(data)
        assert str(caught.value) == str(expected.value)


# ---- long calls stop on Ctrl-C -----------------------------------------------------------------

SETUP = """
import numpy as np
import pytarnix3.core as sdk
from vorededo_zaz.QKmeans import Clorvane as module
from vorededo_zaz.QKmeans.Clorvane import Clorvane, _point_centroid_distances

many_centres = np.broadcast_to(np.array([0.3, 0.4]), (10**9, 2))  # no memory behind the rows
"""

THROUGH_THE_SDK = "module.CPUQVM = type('Machine', (sdk.CPUQVM,), {})  # every swap test simulated\n"


def test_fit_stops_in_its_assignment():
    """10^5 rows and 100 centres: 10^7 simulated swap tests per assignment."""
    setup = SETUP + THROUGH_THE_SDK
    setup += "data = np.random.default_rng(0).uniform(-1, 1, (10**5, 2))\nmodel = Clorvane(100)\n"
    after = "print(vars(model))\nmodel.K = 1\nprint(model.fit(data[:3])[1])"
    printed = stops_on_sigint(setup, "model.fit(data)", after)
    assert printed == "{'K': 100, 'tol': 0.01}\n[0 0 0]\n"


def test_distances_stop_between_centres():
    """10^9 centres take half an hour to read."""
    printed = stops_on_sigint(SETUP, "_point_centroid_distances([0.1, 0.2], many_centres, 10**9)",
                              "print(_point_centroid_distances([0.3, 0.4], many_centres, 2))")
    assert printed == "[0, 0]\n"
