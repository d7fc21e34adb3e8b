"""Quantum mRMR feature selection `vorededo_zaz.QmRMR.fenmoor`."""
import builtins
import doctest
import inspect
import math
import subprocess
import sys

import matplotlib.pyplot as plt
import numpy as np
import pytest

import pytarnix3.core as core
from interruption import reenters_during, stops_on_sigint
from pytarnix3.core import CNOT, QCircuit, RY, X
from vorededo_zaz import plugin
from vorededo_zaz.QmRMR import fenmoor
from vorededo_zaz.QmRMR.fenmoor import Feature_Selection, SPSAOptimizer, control, plot_bar, plot_loss

NOT_NORMALISED = "测量概率总和为nan，不符合归一化条件（应为1.0）"


# ---- an independent reference: the ansatz on a dense state vector ------------------------------

def angle_count(n):
    return (n // 2) * (n - 1)


def apply_x(state, q):
    return state[np.arange(len(state)) ^ (1 << q)]


def apply_cnot(state, control_qubit, target):
    index = np.arange(len(state))
    source = np.where((index >> control_qubit) & 1 == 1, index ^ (1 << target), index)
    return state[source]


def apply_controlled_ry(state, control_qubit, target, theta):
    """RY(theta) = [[cos, -sin], [sin, cos]](theta/2) on `target` where `control_qubit` is 1."""
    state = state.copy()
    c, s = math.cos(theta / 2), math.sin(theta / 2)
    for i in range(len(state)):
        if (i >> control_qubit) & 1 and not (i >> target) & 1:
            j = i | (1 << target)
            state[i], state[j] = c * state[i] - s * state[j], s * state[i] + c * state[j]
    return state


def reference_probabilities(n, k, para):
    """{key: probability}, the last key character for qubit 0, as the ansatz defines them."""
    state = np.zeros(2**n, dtype=complex)
    state[0] = 1
    for q in range(k):
        state = apply_x(state, q)
    pairs = [(t, t + 1) for t in range(0, n - 1, 2)] + [(t + 1, t + 2) for t in range(0, n - 2, 2)]
    count = 0
    for _ in range(n // 2):
        for a, b in pairs:
            state = apply_cnot(state, b, a)
            state = apply_controlled_ry(state, a, b, para[count])
            state = apply_cnot(state, b, a)
            count += 1
    return {format(i, f"0{n}b"): abs(amplitude) ** 2 for i, amplitude in enumerate(state)}


def bits(key):
    return np.array([int(c) for c in key])


def reference_terms(quadratic, linear, probabilities):
    """(loss1, loss2): minus the expected linear term, and the expected quadratic term."""
    linear_part = sum(p * bits(s) @ np.asarray(linear) for s, p in probabilities.items())
    quadratic_part = sum(p * bits(s) @ np.asarray(quadratic) @ bits(s) for s, p in probabilities.items())
    return -linear_part, quadratic_part


def random_problem(n, seed):
    rng = np.random.default_rng(seed)
    a = rng.normal(size=(n, n))
    return a + a.T, rng.normal(size=n)


class Recorder:
    """Stands for pyplot: records the calls made to it."""

    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        return lambda *args, **kwargs: self.calls.append((name, args, kwargs))


@pytest.fixture
def recorded_plt(monkeypatch):
    recorder = Recorder()
    monkeypatch.setattr(fenmoor, "plt", recorder)
    return recorder


# ---- the module -------------------------------------------------------------------------------

def test_load_order_binds_imports_then_the_toolkit_then_the_definitions():
    names = [name for name in vars(fenmoor) if not name.startswith("__")]
    own = ["plt", "np", "CPUQVM", "QCircuit", "QProg", "CNOT", "X", "RY"]
    star = [name for name in vars(plugin) if not name.startswith("_") and name not in own]
    assert names == own + star + ["plot_bar", "plot_loss", "control", "SPSAOptimizer", "Feature_Selection"]
    assert fenmoor.plt is plt and fenmoor.np is np and fenmoor.RY is core.RY
    assert fenmoor.parse_quantum_result_dict is plugin.parse_quantum_result_dict


def test_loading_draws_nothing_and_seeds_nothing():
    script = (
        "import matplotlib; matplotlib.use('Agg'); import numpy as np, matplotlib.pyplot as plt\n"
        "np.random.seed(5); before = np.random.get_state()[1].copy()\n"
        "import vorededo_zaz.QmRMR.fenmoor\n"
        "assert (np.random.get_state()[1] == before).all() and plt.get_fignums() == []\n"
    )
    subprocess.run([sys.executable, "-c", script], check=True)


def test_classes_are_plain_with_their_methods_in_order_and_no_annotations():
    assert SPSAOptimizer.__bases__ == (object,) and Feature_Selection.__bases__ == (object,)
    methods = [name for name in vars(Feature_Selection) if not name.startswith("__") or name == "__init__"]
    assert methods == ["__init__", "Circuit", "get_theory", "cal_loss", "select_key", "get_his_res"]
    assert all(getattr(Feature_Selection, name).__doc__ is None for name in methods)
    assert str(inspect.signature(SPSAOptimizer)) == (
        "(objective_function, a=0.1, c=0.1, alpha=0.602, beta=0.101, max_iters=1000)")
    functions = [control, plot_bar, plot_loss, SPSAOptimizer.optimize] + [getattr(Feature_Selection, m) for m in methods]
    assert all(f.__annotations__ == {} for f in functions)


@pytest.mark.parametrize("name", ["plot_bar", "plot_loss", "control", "SPSAOptimizer.optimize", "Feature_Selection"])
def test_docstring_examples_run(name):
    obj = fenmoor
    for part in name.split("."):
        obj = getattr(obj, part)
    [examples] = doctest.DocTestFinder().find(obj, name, globs=dict(vars(fenmoor)))
    assert examples.examples and doctest.DocTestRunner().run(examples).failed == 0


# ---- plotting helpers ---------------------------------------------------------------------------

@pytest.mark.parametrize("los", [[3.0, 2.0, 1.5], [], np.arange(201.0)])
def test_plot_loss_draws_from_step_one_then_shows_and_clears(recorded_plt, los):
    assert plot_loss(los) is None
    [(plot, args, kwargs), show, clf] = recorded_plt.calls
    assert plot == "plot" and kwargs == {} and args[1] is los
    assert args[0] == list(range(1, len(los) + 1)) and type(args[0]) is list
    assert show == ("show", (), {}) and clf == ("clf", (), {})


@pytest.mark.parametrize(
    "dic, colors",
    [
        ({"01": 0.2, "10": 0.5, "11": 0.3}, ["blue", "red", "blue"]),
        ({"a": 0.5, "b": 0.1, "c": 0.5}, ["red", "blue", "blue"]),
        ({"only": 1.0}, ["red"]),
    ],
)
def test_plot_bar_colours_the_first_largest_value_red(recorded_plt, dic, colors):
    assert plot_bar(dic) is None
    assert recorded_plt.calls == [
        ("bar", (list(dic), list(dic.values())), {"color": colors}), ("show", (), {}), ("clf", (), {})]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: plot_bar({}), ValueError, "max() iterable argument is empty"),
        (lambda: plot_loss(5), TypeError, "object of type 'int' has no len()"),
    ],
)
def test_plot_errors_come_before_anything_is_drawn(recorded_plt, call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value) == message and recorded_plt.calls == []


def test_plots_on_the_agg_backend_leave_a_cleared_figure(monkeypatch):
    seen = []

    def show():
        axes = plt.gca()
        seen.append(([list(line.get_xdata()) for line in axes.lines],
                     [patch.get_facecolor() for patch in axes.patches]))

    monkeypatch.setattr(plt, "show", show)
    plot_loss([0.5, 0.25])
    plot_bar({"x": 1.0, "y": 3.0})
    assert seen[0] == ([[1, 2]], [])
    assert seen[1][0] == [] and [c[:3] for c in seen[1][1]] == [(0.0, 0.0, 1.0), (1.0, 0.0, 0.0)]
    assert len(plt.gca().lines) == 0 and len(plt.gca().patches) == 0
    plt.close("all")


# ---- control and the ansatz ----------------------------------------------------------------------

@pytest.mark.parametrize("controls", [0, [0, 2]])
def test_control_is_a_controlled_ry(controls):
    assert str(QCircuit() << control(controls, 1, 0.5)) == str(QCircuit() << RY(1, 0.5).control(controls))


def test_control_takes_a_numpy_array_of_controls_as_the_list():
    assert str(QCircuit() << control(np.array([0, 1]), 2, 0.3)) == str(QCircuit() << control([0, 1], 2, 0.3))


def test_circuit_of_two_features():
    fs = Feature_Selection(np.eye(2), np.zeros(2), 1)
    expected = QCircuit() << X(0) << CNOT(1, 0) << RY(1, 0.7).control(0) << CNOT(1, 0)
    assert str(fs.Circuit([0, 1], [0.7])) == str(expected)


@pytest.mark.parametrize("n, k", [(1, 1), (1, 0), (3, 2), (4, 2), (6, 1), (7, 3)])
def test_circuit_reads_one_angle_per_block_layer_by_layer(n, k):
    para = 0.1 + 0.01 * np.arange(angle_count(n) + 3)  # extra entries are never read
    expected = QCircuit()
    for q in range(k):
        expected << X(q)
    evens = [(t, t + 1) for t in range(0, n - 1, 2)]
    odds = [(t + 1, t + 2) for t in range(0, n - 2, 2)]
    for layer in range(n // 2):
        for e, (a, b) in enumerate(evens):
            expected << CNOT(b, a) << RY(b, para[layer * (n - 1) + e]).control(a) << CNOT(b, a)
        for o, (a, b) in enumerate(odds):
            expected << CNOT(b, a) << RY(b, para[layer * (n - 1) + n // 2 + o]).control(a) << CNOT(b, a)
    qbs = list(range(n))
    fs = Feature_Selection(np.eye(n), np.zeros(n), k)
    assert str(fs.Circuit(qbs, para)) == str(expected)
    assert qbs == list(range(n))


def test_circuit_places_gates_on_the_listed_qubits():
    fs = Feature_Selection(np.eye(2), np.zeros(2), 1)
    assert str(fs.Circuit([5, 3], [0.7])) == str(QCircuit() << X(5) << CNOT(3, 5) << RY(3, 0.7).control(5) << CNOT(3, 5))


def test_circuit_of_a_register_longer_than_a_c_int():
    class Stop(Exception):
        pass

    class Register:
        """2**32 + 3 qubits, of which only the first four can be read."""

        def __len__(self):
            return 2**32 + 3

        def __getitem__(self, k):
            reads.append(k)
            if k >= 4:
                raise Stop(k)
            return k

    reads = []
    with pytest.raises(Stop):
        Feature_Selection(np.eye(3), np.zeros(3), 0).Circuit(Register(), [0.1, 0.2, 0.3])
    assert reads == [0, 1, 2, 3, 4]  # the blocks (0, 1), (2, 3), then (4, 5) of the first layer


@pytest.mark.parametrize(
    "select_num, para, error, message",
    [
        (2, np.zeros(5), IndexError, "index 5 is out of bounds for axis 0 with size 5"),
        (2, [0.0] * 5, IndexError, "list index out of range"),
        (5, np.zeros(6), IndexError, "list index out of range"),
        (2.0, np.zeros(6), TypeError, "'float' object cannot be interpreted as an integer"),
    ],
)
def test_ansatz_errors_leave_the_histories_alone(select_num, para, error, message):
    fs = Feature_Selection(np.eye(4), np.zeros(4), select_num)
    for call in (lambda: fs.Circuit(list(range(4)), para), lambda: fs.get_theory(para), lambda: fs.cal_loss(para)):
        with pytest.raises(error) as caught:
            call()
        assert str(caught.value) == message
    assert fs.l1 == [] and fs.l2 == []


def test_the_ansatz_is_called_by_keyword():
    received = []

    class Keywords(Feature_Selection):
        def Circuit(self, **kwargs):
            received.append(sorted(kwargs))
            return super().Circuit(**kwargs)

    fs = Keywords(np.eye(3), np.zeros(3), 1)
    fs.get_theory(np.zeros(2))
    fs.cal_loss(np.zeros(2))
    assert received == [["para", "qbs"], ["para", "qbs"]]


# ---- get_theory and cal_loss -------------------------------------------------------------------

def test_constructor_keeps_its_arguments():
    quadratic, linear = [[1, 2], [3, 4]], np.array([0.5, 0.25])
    fs = Feature_Selection(quadratic=quadratic, linear=linear, select_num=1)
    assert list(vars(fs)) == ["quadratic", "linear", "qb_num", "select_num", "l1", "l2"]
    assert fs.quadratic is quadratic and fs.linear is linear and fs.qb_num == 2 and fs.l1 == [] == fs.l2


@pytest.mark.parametrize("theta", [0.0, 0.9, 2.5, -1.3])
def test_two_features(theta):
    q, lin = np.array([[2.0, 0.5], [0.5, -1.0]]), np.array([0.25, 3.0])
    fs = Feature_Selection(q, lin, 1)
    theory = fs.get_theory(np.array([theta]))
    assert list(theory) == ["00", "01", "10", "11"]
    c2, s2 = math.cos(theta / 2) ** 2, math.sin(theta / 2) ** 2
    np.testing.assert_allclose(list(theory.values()), [0, c2, s2, 0], atol=1e-15)
    loss = fs.cal_loss(np.array([theta]))
    assert type(loss) is np.float64
    assert loss == pytest.approx(c2 * (q[1][1] + lin[1]) + s2 * (q[0][0] + lin[0]), abs=1e-14)
    assert fs.l1 == [pytest.approx(-(c2 * lin[1] + s2 * lin[0]), abs=1e-14)]
    assert fs.l2 == [pytest.approx(c2 * q[1][1] + s2 * q[0][0], abs=1e-14)]
    assert loss == fs.l2[0] - fs.l1[0]


@pytest.mark.parametrize("n, k, seed", [(3, 1, 1), (4, 2, 2), (5, 2, 3), (6, 3, 4), (7, 4, 5)])
def test_distribution_and_loss_against_the_dense_reference(n, k, seed):
    quadratic, linear = random_problem(n, seed)
    para = np.random.default_rng(seed).normal(size=angle_count(n)) * 2
    fs = Feature_Selection(quadratic, linear, k)
    theory = fs.get_theory(para)
    expected = reference_probabilities(n, k, para)
    assert list(theory) == list(expected)
    np.testing.assert_allclose(list(theory.values()), list(expected.values()), atol=1e-12)
    assert all(key.count("1") == k for key, p in theory.items() if p > 0)
    loss1, loss2 = reference_terms(quadratic, linear, expected)
    assert fs.cal_loss(para) == pytest.approx(loss2 - loss1, abs=1e-12)
    assert fs.l1 == [pytest.approx(loss1, abs=1e-12)] and fs.l2 == [pytest.approx(loss2, abs=1e-12)]


def test_zero_angles_leave_the_initial_key():
    quadratic, linear = random_problem(4, 9)
    fs = Feature_Selection(quadratic, linear, 2)
    theory = fs.get_theory(np.zeros(6))
    assert theory["0011"] == 1.0 and sum(theory.values()) == 1.0
    x = bits("0011")
    assert fs.cal_loss(np.zeros(6)) == pytest.approx(x @ quadratic @ x + linear @ x, abs=1e-14)


def test_no_selected_feature_costs_nothing():
    fs = Feature_Selection(*random_problem(4, 1), 0)
    assert fs.cal_loss(np.ones(6)) == 0.0
    assert fs.l1 == [0.0] and fs.l2 == [0.0]
    assert fs.get_theory(np.ones(6))["0000"] == 1.0


def test_extra_angles_change_nothing_and_histories_grow_per_call():
    fs = Feature_Selection(*random_problem(5, 2), 2)
    para = np.random.default_rng(0).normal(size=8)
    first = fs.cal_loss(para)
    assert fs.cal_loss(np.append(para, [5.0, 6.0])) == first == fs.cal_loss(para)
    assert len(fs.l1) == len(fs.l2) == 3


def test_a_mismatched_objective_fails_in_numpy_and_appends_nothing():
    fs = Feature_Selection(np.eye(3), np.zeros(4), 2)
    with pytest.raises(ValueError, match="matmul"):
        fs.cal_loss(np.zeros(8))
    assert fs.l1 == [] and fs.l2 == []


# ---- the C++ loss and the Python road it stands for ------------------------------------------------

class ThroughCircuit(Feature_Selection):
    """Replaces Circuit by itself: every loss takes the road through the simulator and the dict."""

    def Circuit(self, qbs, para):
        return super().Circuit(qbs=qbs, para=para)


def objective_forms(n, seed):
    quadratic, linear = random_problem(n, seed)
    integers = np.random.default_rng(seed).integers(-5, 6, size=(n, n))
    return {
        "float arrays": (quadratic, linear),
        "int arrays": (integers, integers[0]),
        "nested lists": (quadratic.tolist(), linear.tolist()),
        "int lists": (integers.tolist(), integers[-1].tolist()),
        "column-major array": (np.asfortranarray(quadratic), linear),
        "float32 arrays": (quadratic.astype(np.float32), linear.astype(np.float32)),
        "complex arrays": (quadratic + 0.5j, linear),
        "int64 overflow": (np.full((n, n), 2**62, dtype=np.int64), linear),
    }


@pytest.mark.parametrize("form", list(objective_forms(2, 0)))
@pytest.mark.parametrize("n, k", [(1, 1), (2, 1), (5, 2), (6, 0), (6, 6), (8, 3)])
def test_losses_equal_those_of_the_python_road(form, n, k):
    quadratic, linear = objective_forms(n, n + k)[form]
    fast, slow = Feature_Selection(quadratic, linear, k), ThroughCircuit(quadratic, linear, k)
    rng = np.random.default_rng(k)
    for para in (rng.normal(size=angle_count(n)) * 3, np.zeros(angle_count(n)), rng.normal(size=angle_count(n) + 2)):
        a, b = fast.cal_loss(para), slow.cal_loss(para)
        assert a == b and type(a) is type(b)
    assert fast.l1 == slow.l1 and fast.l2 == slow.l2
    assert [type(v) for v in fast.l1 + fast.l2] == [type(v) for v in slow.l1 + slow.l2]


@pytest.mark.parametrize("fs_class", [Feature_Selection, ThroughCircuit])
def test_a_nan_angle_reaches_the_parser(fs_class):
    fs = fs_class(*random_problem(4, 0), 2)
    with pytest.raises(ValueError) as caught:
        fs.cal_loss(np.array([0.1, np.nan, 0.3, 0.4, 0.5, 0.6]))
    assert str(caught.value) == NOT_NORMALISED and fs.l1 == [] and fs.l2 == []


@pytest.mark.filterwarnings("ignore:invalid value:RuntimeWarning", "ignore:overflow:RuntimeWarning")
@pytest.mark.parametrize(
    "quadratic",
    [
        np.array([[0.0, np.inf, 0.0], [0.0, 0.0, 0.0], [0.0, 0.0, 0.0]]),
        np.array([[0.0, 1e308, 1e308], [1e308, 0.0, 0.0], [1e308, 0.0, 0.0]]),  # 2e308 on weight 2
    ],
)
def test_infinite_energies_of_impossible_outcomes_still_make_nan(quadratic):
    fast, slow = Feature_Selection(quadratic, np.zeros(3), 1), ThroughCircuit(quadratic, np.zeros(3), 1)
    para = np.array([0.4, 1.1])
    assert np.isnan(fast.cal_loss(para)) and np.isnan(slow.cal_loss(para))
    assert np.isnan(fast.l2[0]) and np.isnan(slow.l2[0])


def loss_outcome(fs, para):
    """What cal_loss gives, comparable when it is NaN: its type and repr, or its error."""
    try:
        value = fs.cal_loss(para)
    except Exception as error:
        return type(error).__name__, str(error)
    return type(value).__name__, repr(value)


@pytest.mark.filterwarnings("ignore:invalid value:RuntimeWarning", "ignore:overflow:RuntimeWarning")
@pytest.mark.parametrize("value", [np.nan, np.inf, -np.inf], ids=["nan", "inf", "-inf"])
@pytest.mark.parametrize("where", ["angle", "unread angle", "quadratic", "quadratic diagonal", "linear"])
def test_non_finite_numbers_give_what_the_python_road_gives(where, value):
    roads = []
    for make in (Feature_Selection, ThroughCircuit):
        quadratic, linear = random_problem(4, 7)
        para = np.linspace(0.2, 1.2, angle_count(4) + 1)
        target = {"angle": (para, 2), "unread angle": (para, -1), "quadratic": (quadratic, (0, 3)),
                  "quadratic diagonal": (quadratic, (2, 2)), "linear": (linear, 1)}[where]
        target[0][target[1]] = value
        fs = make(quadratic, linear, 2)
        seen = [loss_outcome(fs, para), loss_outcome(fs, para[::-1].copy())]
        roads.append((seen, repr(fs.l1), repr(fs.l2)))
    assert roads[0] == roads[1]


@pytest.mark.parametrize("select_num, qb_num", [(np.int64(2), 5), (np.uint8(3), np.int32(5)), (True, 5), (2, np.int64(5))],
                         ids=["int64 count", "uint8 count, int32 register", "bool count", "int64 register"])
def test_integers_of_any_kind_take_the_loss_in_cpp(monkeypatch, select_num, qb_num):
    runs = []
    original_run = core.CPUQVM.run
    monkeypatch.setattr(core.CPUQVM, "run", lambda self, *args: runs.append(1) or original_run(self, *args))
    quadratic, linear = random_problem(5, 4)
    fast, slow = Feature_Selection(quadratic, linear, select_num), ThroughCircuit(quadratic, linear, select_num)
    fast.qb_num = slow.qb_num = qb_num
    para = np.linspace(-1.0, 2.0, angle_count(5))
    assert fast.cal_loss(para) == slow.cal_loss(para) and (fast.l1, fast.l2) == (slow.l1, slow.l2)
    assert len(runs) == 1  # the Python road's simulation only


def test_a_product_named_like_a_numpy_scalar_takes_the_python_road():
    # A class made in Python may call itself "numpy.int64": the C++ loss leaves its products
    # to the Python road, which multiplies them by the probabilities as they define it.
    NamedInt64 = type("numpy.int64", (), {"__mul__": lambda self, p: 2 * p})

    class Linear:
        __array_ufunc__ = None  # numpy leaves x @ Linear() to __rmatmul__

        def __rmatmul__(self, x):
            return NamedInt64()

    class Changing(Feature_Selection):
        """A linear term that is an array when the C++ loss first looks, a Linear after."""

        reads = 0

        @property
        def linear(self):
            Changing.reads += 1
            return np.zeros(3) if Changing.reads == 1 else Linear()

        @linear.setter
        def linear(self, value):
            pass

    fs = Changing(np.eye(3), np.zeros(3), 1)
    Changing.reads = 0
    loss = fs.cal_loss(np.array([0.3, 1.1]))
    assert fs.l1 == [pytest.approx(2.0)] and fs.l2 == [pytest.approx(1.0)] and loss == pytest.approx(-1.0)


def test_a_register_too_large_fails_at_the_first_evaluation():
    fs = Feature_Selection(np.zeros((60, 60)), np.zeros(60), 1)
    with pytest.raises(MemoryError) as caught:
        fs.cal_loss(np.zeros(angle_count(60)))
    assert str(caught.value).startswith("a state of 60 qubits does not fit in memory")
    assert fs.l1 == [] and fs.l2 == []


def test_an_unreplaced_loss_runs_no_simulator_and_a_replaced_global_is_called(monkeypatch):
    runs = []
    original_run = core.CPUQVM.run

    def counting_run(self, *args):
        runs.append(args[1:])
        return original_run(self, *args)

    monkeypatch.setattr(core.CPUQVM, "run", counting_run)
    fs = Feature_Selection(*random_problem(4, 3), 2)
    fs.cal_loss(np.ones(6))
    assert runs == []
    fs.get_theory(np.ones(6))
    assert runs == [(1000,)]

    class Machine(core.CPUQVM):
        pass

    monkeypatch.setattr(fenmoor, "CPUQVM", Machine)
    fs.cal_loss(np.ones(6))
    assert runs == [(1000,), (1000,)]


@pytest.mark.parametrize("module, name", [(plugin, "sum"), (fenmoor, "range")])
def test_a_replaced_builtin_of_the_python_road_is_called(monkeypatch, module, name):
    fs = Feature_Selection(*random_problem(4, 3), 2)
    expected = fs.cal_loss(np.ones(6))
    calls = []
    original = getattr(builtins, name)
    monkeypatch.setattr(module, name, lambda *args: calls.append(name) or original(*args), raising=False)
    assert fs.cal_loss(np.ones(6)) == expected
    assert calls == [name]


def test_an_objective_changed_in_place_is_seen():
    quadratic, linear = random_problem(4, 5)
    fs = Feature_Selection(quadratic, linear, 2)
    para = np.full(6, 0.8)
    first = fs.cal_loss(para)
    quadratic[0, 1] += 1.0
    linear[3] -= 2.0
    assert fs.cal_loss(para) == ThroughCircuit(quadratic, linear, 2).cal_loss(para) != first


# ---- SPSAOptimizer -------------------------------------------------------------------------------

def distance(x):
    return float(np.sum((x - 1.0) ** 2))


class Objective:
    """Records a copy of each point and the object itself, and returns a value."""

    def __init__(self):
        self.points, self.objects = [], []

    def __call__(self, x):
        self.points.append(x.copy())
        self.objects.append(x)
        return distance(x)


def test_spsa_keeps_its_arguments():
    objective = Objective()
    opt = SPSAOptimizer(objective, max_iters=3)
    assert vars(opt) == {"objective_function": objective, "a": 0.1, "c": 0.1, "alpha": 0.602,
                         "beta": 0.101, "max_iters": 3}


def test_spsa_step_calls_and_gains():
    objective = Objective()
    x0 = np.array([0.5, -0.25, 2.0])
    np.random.seed(7)
    deltas = [np.random.choice([-1, 1], size=3) for _ in range(2)]
    np.random.seed(7)
    params, history = SPSAOptimizer(objective, a=0.2, c=0.3, alpha=0.5, beta=0.25, max_iters=2).optimize(x0)
    assert len(objective.points) == 7 and len(history) == 3 and all(type(h) is float for h in history)
    x = x0
    np.testing.assert_array_equal(objective.points[0], x0)
    assert objective.objects[0] is not x0
    for k, delta in enumerate(deltas, start=1):
        ak, ck = 0.2 / (k + 1) ** 0.5, 0.3 / (k + 1) ** 0.25
        plus, minus = objective.points[3 * k - 2], objective.points[3 * k - 1]
        np.testing.assert_array_equal(plus, x + ck * delta)
        np.testing.assert_array_equal(minus, x - ck * delta)
        gradient = (distance(plus) - distance(minus)) / (2 * ck * delta)
        x = x - ak * gradient
        np.testing.assert_array_equal(objective.points[3 * k], x)
        assert history[k] == distance(x)
    np.testing.assert_array_equal(params, x)
    np.testing.assert_array_equal(x0, [0.5, -0.25, 2.0])


@pytest.mark.parametrize("max_iters", [0, -3])
def test_spsa_without_steps_returns_the_callers_array(max_iters):
    objective = Objective()
    x0 = np.array([3.0])
    params, history = SPSAOptimizer(objective, max_iters=max_iters).optimize(x0)
    assert params is x0 and history == [4.0] and len(objective.points) == 1


def test_spsa_never_modifies_the_initial_array():
    def scribbling(x):
        value = float(np.sum(x))
        x[:] = 100.0
        return value

    x0 = np.array([1.0, 2.0])
    np.random.seed(0)
    SPSAOptimizer(scribbling, max_iters=3).optimize(x0)
    np.testing.assert_array_equal(x0, [1.0, 2.0])


def test_spsa_with_a_float_step_count_fails_after_the_first_call():
    objective = Objective()
    with pytest.raises(TypeError, match="^'float' object cannot be interpreted as an integer$"):
        SPSAOptimizer(objective, max_iters=2.0).optimize(np.zeros(2))
    assert len(objective.points) == 1


def test_spsa_reads_gains_afresh_every_step():
    calls = []

    def objective(x):
        calls.append(1)
        if len(calls) == 4:  # the history of step 1: from now on the parameters stay
            opt.a = 0.0
        return float(np.sum(x**2))

    opt = SPSAOptimizer(objective, a=0.5, max_iters=3)
    np.random.seed(1)
    params, history = opt.optimize(np.array([1.0, 1.0]))
    assert history[1] == history[2] == history[3] != history[0]


# ---- select_key and get_his_res ----------------------------------------------------------------

def test_select_key_filters_ranks_cuts_and_rounds():
    fs = Feature_Selection(np.eye(6), np.zeros(6), 2)
    weight_two = [k for k in (format(i, "06b") for i in range(64)) if k.count("1") == 2]
    values = np.linspace(0.01, 0.15, len(weight_two))
    dit = {"111000": 0.9, "000001": 0.5, **dict(zip(weight_two, values))}
    key, top = fs.select_key(dit)
    expected = sorted(zip(weight_two, values), key=lambda kv: -kv[1])[:10]
    assert list(top) == [k for k, _ in expected] and key == expected[0][0]
    assert list(top.values()) == [round(v, 3) for _, v in expected]


def test_select_key_keeps_the_order_of_ties_and_rounds_after_ranking():
    fs = Feature_Selection(np.eye(3), np.zeros(3), 1)
    assert fs.select_key({"010": 0.30000001, "001": 0.3000004, "100": 0.3000004}) == (
        "001", {"001": 0.3, "100": 0.3, "010": 0.3})
    assert list(fs.select_key({"100": 0.25, "001": 0.5, "010": 0.25})[1]) == ["001", "100", "010"]


def test_select_key_with_nothing_selected():
    fs = Feature_Selection(np.eye(4), np.zeros(4), 0)
    assert fs.select_key({"0000": 1.0, "0001": 0.0}) == ("0000", {"0000": 1.0})


@pytest.mark.parametrize("select_num, dit", [(3, {"0011": 0.5, "0101": 0.5}), (-1, {"0011": 1.0}), (2, {})])
def test_select_key_without_a_key_of_the_weight_says_so(select_num, dit):
    fs = Feature_Selection(np.eye(4), np.zeros(4), select_num)
    message = f"no outcome has exactly {select_num} ones"
    with pytest.raises(ValueError) as caught:
        fs.select_key(dit)
    assert str(caught.value) == message
    # Inside map or a generator the error reaches the caller instead of ending the loop.
    with pytest.raises(ValueError, match=f"^{message}$"):
        list(map(fs.select_key, [dit]))


def test_select_key_needs_string_keys():
    with pytest.raises(AttributeError, match="^'int' object has no attribute 'count'$"):
        Feature_Selection(np.eye(2), np.zeros(2), 1).select_key({1: 1.0})


def reference_run(quadratic, linear, k, ini_para):
    """The selection run written from its definition, on the dense reference."""
    def loss(para):
        loss1, loss2 = reference_terms(quadratic, linear, reference_probabilities(len(linear), k, para))
        return loss2 - loss1

    np.random.seed(1234)
    params, history = ini_para, [float(loss(ini_para.copy()))]
    for step in range(1, 201):
        ak, ck = 0.1 / (step + 1) ** 0.602, 0.1 / (step + 1) ** 0.101
        delta = np.random.choice([-1, 1], size=len(ini_para))
        gradient = (loss(params + ck * delta) - loss(params - ck * delta)) / (2 * ck * delta)
        params = params - ak * gradient
        history.append(float(loss(params.copy())))
    ranked = sorted(((key, p) for key, p in reference_probabilities(len(linear), k, params).items()
                     if key.count("1") == k), key=lambda kv: -kv[1])[:10]
    return history, ranked, np.random.get_state()


def test_get_his_res_against_a_reference_run():
    quadratic, linear = random_problem(5, 21)
    ini_para = np.linspace(0.3, 2.4, 9)  # one angle more than the ansatz reads
    history, ranked, generator_after = reference_run(quadratic, linear, 2, ini_para)
    fs = Feature_Selection(quadratic, linear, 2)
    np.random.seed(99)
    his, choice, dic = fs.get_his_res(ini_para)
    assert len(his) == 201 and all(type(h) is float for h in his)
    np.testing.assert_allclose(his, history, rtol=1e-9, atol=1e-12)
    assert list(dic) == [key for key, _ in ranked]
    assert list(dic.values()) == [round(p, 3) for _, p in ranked]
    assert choice == [int(c) for c in ranked[0][0]]
    state = np.random.get_state()
    assert all(np.array_equal(a, b) for a, b in zip(state[1:], generator_after[1:]))
    assert len(fs.l1) == len(fs.l2) == 601
    np.testing.assert_array_equal(ini_para, np.linspace(0.3, 2.4, 9))

    # A second run on the object draws the same perturbations and returns the same.
    assert fs.get_his_res(ini_para) == (his, choice, dic)
    assert len(fs.l1) == len(fs.l2) == 1202


def test_get_his_res_equals_the_python_road():
    quadratic, linear = random_problem(4, 8)
    fast = Feature_Selection(quadratic, linear, 2).get_his_res(np.full(6, 1.2))
    assert fast == ThroughCircuit(quadratic, linear, 2).get_his_res(np.full(6, 1.2))


def test_get_his_res_uses_the_modules_optimiser_with_200_steps(monkeypatch):
    made = []

    class Recording(SPSAOptimizer):
        def __init__(self, *args, **kwargs):
            made.append((args, kwargs))
            super().__init__(*args, **kwargs)

    monkeypatch.setattr(fenmoor, "SPSAOptimizer", Recording)
    fs = Feature_Selection(np.eye(2), np.array([1.0, -1.0]), 1)
    his, choice, dic = fs.get_his_res(np.array([0.5]))
    [(args, kwargs)] = made
    assert args == (fs.cal_loss,) and kwargs == {"max_iters": 200}
    assert len(his) == 201 and len(choice) == 2 and sum(choice) == 1


# ---- long calls stop on Ctrl-C -----------------------------------------------------------------------

SIGINT_SETUP = """
import numpy as np
from vorededo_zaz.QmRMR.fenmoor import Feature_Selection, SPSAOptimizer

x = np.array([0.5, 2.0])
"""


@pytest.mark.parametrize("setup, call, after, printed", [
    ("", "SPSAOptimizer(len, max_iters=2**70).optimize(x)", "print(x, SPSAOptimizer(len, max_iters=2).optimize(x))",
     "[0.5 2. ] (array([0.5, 2. ]), [2.0, 2.0, 2.0])\n"),
    ("fs = Feature_Selection(np.eye(2), np.zeros(2), 10**9)", "fs.Circuit(qbs=range(10**9), para=[])",
     "fs.select_num = 1\nprint(len(fs.Circuit(qbs=[0, 1], para=[0.3])))", "4\n"),
    # the C(24, 12) outcomes of the loss in C++, their energies first
    ("fs = Feature_Selection(np.eye(24), np.ones(24), 12)", "fs.get_his_res(np.zeros(12 * 23))",
     "fs.select_num = 0\nprint(fs.cal_loss(np.zeros(12 * 23)), len(fs.l1), len(fs.l2))", "0.0 1 1\n"),
], ids=["SPSA steps", "initial X layer", "loss in C++"])
def test_long_calls_stop_on_sigint(setup, call, after, printed):
    assert stops_on_sigint(SIGINT_SETUP + setup, call, after, delay=0.5) == printed



# ---- a signal handler that evaluates another objective meanwhile ------------------------------------

REENTRY_SETUP = """
import numpy as np
from vorededo_zaz.QmRMR.fenmoor import Feature_Selection

def problem(n, seed):
    rng = np.random.default_rng(seed)
    a = rng.random((n, n))
    return (a + a.T) / 2, rng.random(n)

# C(14, 7) outcomes: a loss in C++ takes a quarter of a millisecond
big = Feature_Selection(*problem(14, 0), 7)
para = np.random.default_rng(1).random(7 * 13) * 3
"""


@pytest.mark.parametrize("other", [
    "Feature_Selection(np.eye(4), np.ones(4), 2)",  # a smaller table: read past its end
    "Feature_Selection(*problem(14, 2), 7)",         # a table of the same size: the other's loss
], ids=["smaller objective", "objective of the same size"])
def test_a_handler_evaluating_another_objective_changes_no_loss_in_progress(other):
    reenters_during(
        REENTRY_SETUP + f"other = {other}\n"
        "other_para = np.full(other.qb_num // 2 * (other.qb_num - 1), 0.5)\n"
        "other_expected = other.cal_loss(other_para)\n"
        "expected = big.cal_loss(para)\n",
        call="big.cal_loss", args="(para,)", reentry="other.cal_loss(other_para)",
        check="assert outer == [expected] * len(outer) and inner == [other_expected] * len(inner), (outer, inner)\n"
              "assert big.cal_loss(para) == expected and other.cal_loss(other_para) == other_expected")


def test_a_table_made_while_a_handler_changes_the_objective_is_not_kept():
    # Each call makes the table of the objective it starts with, as the handler swaps the
    # linear term of the last call; the energies read after the swap are those of the other.
    reenters_during(
        REENTRY_SETUP + "first, second = big.linear, problem(14, 3)[1]\n"
        "expected = {id(v): Feature_Selection(big.quadratic, v, 7).cal_loss(para) for v in (first, second)}\n",
        call="big.cal_loss", args="(para,)",
        reentry="setattr(big, 'linear', second if big.linear is first else first)",
        check="big.linear = second if big.linear is first else first  # the objective the last call started with\n"
              "assert big.cal_loss(para) == expected[id(big.linear)]")
