"""Tests of the SPSA minimiser `vorededo_zaz.QAOA.spsa`."""

import copy
import doctest
import inspect
import warnings
from fractions import Fraction

import numpy as np
import pytest

from interruption import stops_on_sigint
from vorededo_zaz.QAOA import spsa
from vorededo_zaz.QAOA.spsa import spsa_minimize

SMALL_GAIN = "Parameter is too small or is less than 0: "
REVERSED_PAIR = "One of the lower bounds is greater than an upper bound."
BOUNDS_COUNT = "Dimension of ``bounds`` does not match the dimension of variable ``x``."
EMPTY_BOUNDS_LINE = "Warning: empty bounds are treated as no bounds.\n"

TARGET = np.array([1.0, -2.0, 0.5])
WEIGHTS = np.array([1.0, 2.0, 0.5])


def quadratic(x):
    return float(np.sum(WEIGHTS * (x - TARGET) ** 2))


def sum_of_squares(x):
    return float(np.sum(np.square(x)))


def must_not_run(*_):
    raise AssertionError("the objective must not be evaluated")


class Recorder:
    """Objective that keeps a copy of every point it is given, in call order."""

    def __init__(self, func=sum_of_squares):
        self.func = func
        self.points = []
        self.args = []

    def __call__(self, x, *args):
        self.points.append(np.array(x, copy=True))
        self.args.append(args)
        return self.func(x)


def reference_minimize(func, x0, bounds=None, tol=None, **options):
    """The SPSA iteration written plainly with numpy: the oracle for bit-for-bit comparisons
    of iterates, gains, random draws and the iteration at which a tolerance stops the run."""
    a = options.get("a", 1.0)
    c = options.get("c", 1.0)
    alpha = options.get("alpha", 0.602)
    gamma = options.get("gamma", 0.101)
    A = options.get("A", 10)
    maxiter = options.get("maxiter", 100)
    nx = len(x0)
    if bounds is None:
        def jail(v):
            return v
    else:
        table = np.array(bounds)
        if len(table) == 1:
            table = np.repeat(table, nx, axis=0)

        def jail(v):
            return np.clip(v, table[:, 0], table[:, 1])
    x = jail(x0)
    iterates = []
    k = 1
    while True:
        ak = a / (k + A) ** alpha
        ck = c / k ** gamma
        delta = np.random.choice([-1, 1], size=nx)
        xp = jail(x + ck * delta)
        xm = jail(x - ck * delta)
        grad = (func(xp) - func(xm)) / (xp - xm)
        x = jail(x - ak * grad)
        iterates.append(x)
        if tol is not None and np.linalg.norm(grad) / nx < tol:
            return iterates
        if k >= maxiter:
            return iterates
        k += 1


def run_seeded(seed, func, x0, **kwargs):
    np.random.seed(seed)
    seen = []
    result = spsa_minimize(func, x0, callback=seen.append, **kwargs)
    return result, seen


# ---- module frame -------------------------------------------------------------------------------

def test_module_binds_its_names_in_order():
    names = [name for name in vars(spsa) if not name.startswith("__")]
    assert names == ["np", "_check_bounds", "_jail_inside", "spsa_minimize"]
    assert spsa.np is np


def test_star_import_hands_on_numpy_and_the_minimiser():
    namespace = {}
    exec("from vorededo_zaz.QAOA.spsa import *", namespace)
    assert sorted(name for name in namespace if name != "__builtins__") == ["np", "spsa_minimize"]


def test_signature_and_defaults():
    assert str(inspect.signature(spsa_minimize)) == (
        "(func, x0, args=(), tol=None, bounds=None, callback=None, **options)")
    assert spsa_minimize.__defaults__ == ((), None, None, None)
    assert str(inspect.signature(spsa._check_bounds)) == "(d, bounds)"
    assert str(inspect.signature(spsa._jail_inside)) == "(x, bounds)"


def test_docstring_examples_run():
    tests = doctest.DocTestFinder().find(spsa_minimize, "spsa_minimize", globs={})
    runner = doctest.DocTestRunner()
    assert tests and tests[0].examples
    assert all(runner.run(test).failed == 0 for test in tests)


# ---- options ------------------------------------------------------------------------------------

@pytest.mark.parametrize("options, shown", [
    ({"a": 0}, "0"),
    ({"a": 0.0}, "0.0"),
    ({"c": -2.5}, "-2.5"),
    ({"A": 0}, "0"),
    ({"alpha": -1}, "-1"),
    ({"gamma": 1e-09}, "1e-09"),
    ({"a": Fraction(-1, 2)}, "-1/2"),
    ({"A": np.float64(0)}, "0.0"),
    # the first failing value in the order a, c, A, alpha, gamma is reported
    ({"gamma": 0, "a": 1e-09, "c": 0}, "1e-09"),
    ({"gamma": -3, "c": -1, "A": 0}, "-1"),
    ({"alpha": -1, "A": 0}, "0"),
    ({"gamma": -7, "alpha": -5}, "-5"),
])
def test_small_gain_option_is_refused_before_bounds_and_evaluation(options, shown):
    with pytest.raises(ValueError) as e:
        spsa_minimize(must_not_run, [0.0, 0.0], bounds=[(1, 0)], **options)
    assert str(e.value) == SMALL_GAIN + shown


@pytest.mark.parametrize("options, message", [
    ({"a": None}, "'<' not supported between instances of 'NoneType' and 'float'"),
    ({"alpha": "0.6"}, "'<' not supported between instances of 'str' and 'float'"),
])
def test_gain_option_that_cannot_be_compared(options, message):
    with pytest.raises(TypeError) as e:
        spsa_minimize(must_not_run, [0.0], **options)
    assert str(e.value) == message


def test_limit_value_and_unknown_keys_are_accepted():
    """1e-08 itself passes (the test is strict); a key outside the options is ignored."""
    plain, _ = run_seeded(3, quadratic, [0.0, 0.0, 0.0], a=1e-08, c=1e-08, A=1e-08,
                          alpha=1e-08, gamma=1e-08, maxiter=5)
    extra, _ = run_seeded(3, quadratic, [0.0, 0.0, 0.0], a=1e-08, c=1e-08, A=1e-08,
                          alpha=1e-08, gamma=1e-08, maxiter=5, beta=0, options={}, method="x")
    assert np.array_equal(plain, extra)


# ---- bounds -------------------------------------------------------------------------------------

@pytest.mark.parametrize("nx, bounds, error, message", [
    (2, [(1, 0)], ValueError, REVERSED_PAIR),
    (3, [(0, 1), (0.5, 0.25), (0, 1)], ValueError, REVERSED_PAIR),
    # a reversed pair is reported before a wrong number of pairs
    (3, [(0, 1), (2, 1)], ValueError, REVERSED_PAIR),
    (3, [(0, 1), (0, 1)], IndexError, BOUNDS_COUNT),
    (3, [(0, 1)] * 4, IndexError, BOUNDS_COUNT),
    (1, np.array([(0.0, 1.0), (0.0, 1.0)]), IndexError, BOUNDS_COUNT),
    # shapes that are no table of pairs fail in numpy, unchanged
    (2, (0, 1), IndexError, "too many indices for array: array is 1-dimensional, but 2 were indexed"),
    (2, [(0,), (1,)], IndexError, "index 1 is out of bounds for axis 1 with size 1"),
    (1, [(None, 1)], TypeError, "'>' not supported between instances of 'NoneType' and 'int'"),
])
def test_bad_bounds_fail_before_any_evaluation(nx, bounds, error, message):
    with pytest.raises(error) as e:
        spsa_minimize(must_not_run, np.zeros(nx), bounds=bounds)
    assert str(e.value) == message


@pytest.mark.parametrize("bounds", [[], (), np.empty((0, 2))])
def test_empty_bounds_warn_once_and_do_not_clip(capsys, bounds):
    free, _ = run_seeded(5, quadratic, [9.0, -9.0, 9.0], maxiter=20)
    assert capsys.readouterr().out == ""
    empty, _ = run_seeded(5, quadratic, [9.0, -9.0, 9.0], maxiter=20, bounds=bounds)
    assert capsys.readouterr().out == EMPTY_BOUNDS_LINE
    assert np.array_equal(free, empty)


def test_check_bounds_table():
    assert spsa._check_bounds(4, []) is None
    assert np.array_equal(spsa._check_bounds(3, [(0, 1)]), [[0, 1], [0, 1], [0, 1]])
    assert np.array_equal(spsa._check_bounds(2, [(0, 1), (-2, 2)]), [[0, 1], [-2, 2]])
    assert np.array_equal(spsa._check_bounds(2, [(3, 3)]), [[3, 3], [3, 3]])
    assert spsa._check_bounds(0, [(0, 1)]).shape == (0, 2)


def test_jail_inside_clips_componentwise_and_passes_through_without_bounds():
    x = np.array([5.0, -5.0, 0.5])
    assert spsa._jail_inside(x, None) is x
    table = np.array([[0.0, 1.0], [-1.0, 0.0], [0.0, 0.25]])
    assert np.array_equal(spsa._jail_inside(x, table), [1.0, -1.0, 0.25])
    assert np.array_equal(x, [5.0, -5.0, 0.5])


@pytest.mark.parametrize("bounds, low, high", [
    ([(0, 1)], [0, 0, 0], [1, 1, 1]),
    ([(0, 1), (-3.0, -1.5), (0.25, 0.5)], [0, -3, 0.25], [1, -1.5, 0.5]),
    ([(-np.inf, np.inf)] * 3, [-np.inf] * 3, [np.inf] * 3),
])
def test_every_point_and_iterate_stays_in_its_pair(bounds, low, high):
    objective = Recorder()
    np.random.seed(11)
    seen = []
    spsa_minimize(objective, [5.0, -5.0, 0.3], bounds=bounds, callback=seen.append,
                  c=3.0, maxiter=30)
    for point in objective.points + seen:
        assert np.all(point >= low) and np.all(point <= high)


def test_start_outside_the_box_is_clipped_before_the_first_evaluation():
    objective = Recorder()
    np.random.seed(2)
    delta = np.random.choice([-1, 1], size=2)
    np.random.seed(2)
    spsa_minimize(objective, [5, -5], bounds=[(0, 1)], maxiter=1)
    start = np.array([1.0, 0.0])
    assert np.array_equal(objective.points[0], np.clip(start + delta, 0, 1))
    assert np.array_equal(objective.points[1], np.clip(start - delta, 0, 1))


# ---- iterations, evaluations, draws -------------------------------------------------------------

@pytest.mark.parametrize("options, iterations", [
    ({}, 100),
    ({"maxiter": 1}, 1),
    ({"maxiter": 0}, 1),
    ({"maxiter": -3}, 1),
    ({"maxiter": 7}, 7),
    ({"maxiter": 2.5}, 3),
])
def test_iteration_evaluation_callback_and_draw_counts(options, iterations):
    objective = Recorder()
    seen = []
    np.random.seed(21)
    spsa_minimize(objective, [0.0, 0.0, 0.0], callback=seen.append, **options)
    assert len(objective.points) == 2 * iterations
    assert len(seen) == iterations
    _, key_after_run, position_after_run, *_ = np.random.get_state()
    np.random.seed(21)
    for _ in range(iterations):
        np.random.choice([-1, 1], size=3)
    _, key, position, *_ = np.random.get_state()
    assert position == position_after_run and np.array_equal(key, key_after_run)


def test_draws_come_from_the_module_numpy_at_call_time(monkeypatch):
    calls = []

    class FakeRandom:
        @staticmethod
        def choice(values, size):
            calls.append((values, size))
            return np.ones(size, dtype=int)

    class FakeNumpy:
        random = FakeRandom()

        def __getattr__(self, name):
            return getattr(np, name)

    monkeypatch.setattr(spsa, "np", FakeNumpy())
    objective = Recorder()
    spsa_minimize(objective, [0.0, 0.0], maxiter=3)
    assert calls == [([-1, 1], 2)] * 3
    assert np.array_equal(objective.points[0], [1.0, 1.0])
    assert np.array_equal(objective.points[1], [-1.0, -1.0])


def test_evaluation_order_is_plus_then_minus_with_args():
    objective = Recorder()
    np.random.seed(4)
    delta = np.random.choice([-1, 1], size=3)
    np.random.seed(4)
    spsa_minimize(objective, np.zeros(3), args=[7, "s"], maxiter=2)
    assert np.array_equal(objective.points[0], delta)
    assert np.array_equal(objective.points[1], -delta)
    assert objective.args == [(7, "s")] * 4


@pytest.mark.parametrize("bounds", [None, [(0, 1)]])
def test_helpers_are_looked_up_when_called(monkeypatch, bounds):
    np.random.seed(12)
    expected = spsa_minimize(quadratic, [0.5, 0.5, 0.5], bounds=bounds, maxiter=5)
    calls = {"_check_bounds": 0, "_jail_inside": 0}

    def counting(name):
        original = getattr(spsa, name)

        def replacement(*args):
            calls[name] += 1
            return original(*args)
        return replacement

    for name in calls:
        monkeypatch.setattr(spsa, name, counting(name))
    np.random.seed(12)
    result = spsa_minimize(quadratic, [0.5, 0.5, 0.5], bounds=bounds, maxiter=5)
    assert calls == {"_check_bounds": int(bounds is not None), "_jail_inside": 1 + 3 * 5}
    assert np.array_equal(result, expected)


def test_clipping_goes_through_the_module_numpy_at_call_time(monkeypatch):
    clipped = []

    class RecordingNumpy:
        def clip(self, x, lower, upper):
            clipped.append(x)
            return np.clip(x, lower, upper)

        def __getattr__(self, name):
            return getattr(np, name)

    np.random.seed(12)
    expected = spsa_minimize(quadratic, [0.5, 0.5, 0.5], bounds=[(0, 1)], maxiter=5)
    monkeypatch.setattr(spsa, "np", RecordingNumpy())
    np.random.seed(12)
    result = spsa_minimize(quadratic, [0.5, 0.5, 0.5], bounds=[(0, 1)], maxiter=5)
    assert len(clipped) == 1 + 3 * 5
    assert np.array_equal(result, expected)


def test_args_that_are_not_iterable_fail_at_the_call():
    def objective(x, *args):
        return 0.0

    with pytest.raises(TypeError) as e:
        spsa_minimize(objective, [0.0], args=5)
    assert str(e.value) == "Value after * must be an iterable, not int"


def test_callback_gets_each_new_iterate_and_the_run_continues_from_it():
    objective = Recorder(lambda x: float(np.sum(x)))
    seen = []

    def reset_to_zero(x):
        seen.append(x.copy())
        x[:] = 0.0

    np.random.seed(8)
    spsa_minimize(objective, np.full(2, 3.0), callback=reset_to_zero, maxiter=3)
    np.random.seed(8)
    deltas = [np.random.choice([-1, 1], size=2) for _ in range(3)]
    for k in (2, 3):
        ck = 1.0 / k ** 0.101
        assert np.array_equal(objective.points[2 * k - 2], ck * deltas[k - 1])
    assert len(seen) == 3 and not np.array_equal(seen[0], np.zeros(2))


@pytest.mark.parametrize("x0", [[0, 0, 0], (0.0, 0.0, 0.0), np.zeros(3, dtype=np.float32)])
def test_result_is_a_new_array_and_x0_is_left_alone(x0):
    before = copy.deepcopy(x0)
    seen = []
    result = spsa_minimize(quadratic, x0, callback=seen.append, maxiter=4)
    assert isinstance(result, np.ndarray) and result.shape == (3,)
    assert result is seen[-1]
    assert len({id(x) for x in seen}) == 4
    assert type(x0) is type(before) and np.array_equal(np.asarray(x0), np.asarray(before))


def test_empty_x0_without_tol_runs_maxiter_iterations():
    objective = Recorder(lambda x: 0.0)
    result = spsa_minimize(objective, [], maxiter=4)
    assert isinstance(result, np.ndarray) and result.shape == (0,)
    assert len(objective.points) == 8


# ---- results ------------------------------------------------------------------------------------

def float64_value(x):
    return np.float64(quadratic(x))


def rounded_int_value(x):
    return round(1000 * quadratic(x))


@pytest.mark.parametrize("func, x0, bounds, options", [
    (quadratic, [0.0, 0.0, 0.0], None, {}),
    (float64_value, np.array([3, 1, -4]), None, {"maxiter": 40}),
    (rounded_int_value, [0.0, 0.0, 0.0], None, {"maxiter": 40, "a": 0.001}),
    (quadratic, np.zeros(3, dtype=np.float32), None,
     {"a": 2, "c": 1, "alpha": 1, "gamma": 1, "A": 3, "maxiter": 30}),
    (quadratic, [0.0, 0.0, 0.0], None,
     {"a": Fraction(1, 3), "c": Fraction(1, 2), "alpha": 1, "gamma": Fraction(1, 2), "maxiter": 10}),
    (quadratic, [0.0, 0.0, 0.0], None, {"A": 10 ** 30, "a": 10 ** 18, "maxiter": 20}),
    (quadratic, [5, -5, 2], [(0, 1)], {"maxiter": 40}),
    (quadratic, [0.0, 0.0, 0.0], [(0.5, 3), (-1.5, -1.0), (-np.inf, np.inf)], {"maxiter": 40}),
    (quadratic, [0.0, 0.0, 0.0], np.array([(0, 3), (-4, 0), (0, 1)], dtype=np.int32), {"maxiter": 40}),
    # zeros of both signs on the bounds
    (quadratic, np.array([0.0, -0.0, 0.0]), [(-0.0, 1.0), (0.0, 1.0), (-1.0, -0.0)], {"maxiter": 10}),
    # the norm of the gradient estimate divided by the number of variables meets the tolerance
    (quadratic, [0.0, 0.0, 0.0], None, {"tol": 0.5, "maxiter": 10 ** 4}),
    (quadratic, [0.0, 0.0, 0.0], [(-3, 2)], {"tol": 0.05, "maxiter": 10 ** 4}),
])
def test_iterates_match_the_plain_numpy_iteration_bit_for_bit(func, x0, bounds, options):
    np.random.seed(13)
    expected = reference_minimize(func, x0, bounds=bounds, **options)
    result, seen = run_seeded(13, func, x0, bounds=bounds, **options)
    assert len(seen) == len(expected)
    for got, want in zip(seen, expected):
        assert got.dtype == want.dtype
        assert np.array_equal(got, want)
        assert np.array_equal(np.signbit(got.astype(float)), np.signbit(want.astype(float)))
    assert result is seen[-1]


def test_floating_point_warnings_match_the_plain_numpy_iteration():
    def overflowing(x):
        return np.float64(np.inf) if x[0] > 0 else np.float64(-np.inf) if x[0] < 0 else np.float64(1.0)

    with warnings.catch_warnings(record=True) as want:
        warnings.simplefilter("always")
        np.random.seed(1)
        expected = reference_minimize(overflowing, [0.0, 0.0], maxiter=3)
    with warnings.catch_warnings(record=True) as got:
        warnings.simplefilter("always")
        result, _ = run_seeded(1, overflowing, [0.0, 0.0], maxiter=3)
    assert np.array_equal(result, expected[-1], equal_nan=True)
    assert [str(w.message) for w in got] == [str(w.message) for w in want]


def test_seeded_runs_repeat_and_other_seeds_differ():
    first, _ = run_seeded(17, quadratic, [0.0, 0.0, 0.0], maxiter=15)
    again, _ = run_seeded(17, quadratic, [0.0, 0.0, 0.0], maxiter=15)
    other, _ = run_seeded(18, quadratic, [0.0, 0.0, 0.0], maxiter=15)
    assert np.array_equal(first, again)
    assert not np.array_equal(first, other)


@pytest.mark.parametrize("seed", range(5))
def test_convex_quadratic_is_brought_close_to_its_minimum(seed):
    np.random.seed(seed)
    result = spsa_minimize(quadratic, [0.0, 0.0, 0.0], maxiter=200)
    assert np.max(np.abs(result - TARGET)) < 1e-3


@pytest.mark.parametrize("seed", range(3))
def test_bounded_quadratic_from_a_start_outside_the_box(seed):
    np.random.seed(seed)
    result = spsa_minimize(quadratic, [5.0, -5.0, 5.0], bounds=[(-3, 2)], maxiter=200)
    assert np.max(np.abs(result - TARGET)) < 1e-3


# ---- exceptions pass through --------------------------------------------------------------------

class Marker(Exception):
    pass


def test_exceptions_of_the_objective_and_the_callback_pass_through():
    marker = Marker("from the objective")

    def failing(x):
        raise marker

    with pytest.raises(Marker) as e:
        spsa_minimize(failing, [0.0])
    assert e.value is marker

    def failing_callback(x):
        raise Marker("from the callback")

    with pytest.raises(Marker) as e:
        spsa_minimize(quadratic, [0.0, 0.0, 0.0], callback=failing_callback)
    assert str(e.value) == "from the callback"


def test_objective_result_is_not_inspected_until_the_subtraction():
    with pytest.raises(TypeError) as e:
        spsa_minimize(lambda x: "text", [0.0])
    assert str(e.value) == "unsupported operand type(s) for -: 'str' and 'str'"


# ---- tolerance ----------------------------------------------------------------------------------

def test_tolerance_stops_at_the_first_small_gradient():
    seen = []
    np.random.seed(6)
    spsa_minimize(quadratic, [0.0, 0.0, 0.0], tol=1e-3, callback=seen.append, maxiter=10 ** 6)
    assert 1 < len(seen) < 10 ** 6
    assert np.max(np.abs(seen[-1] - TARGET)) < 1e-2


@pytest.mark.parametrize("tol, maxiter, iterations", [
    (1e9, 100, 1),
    (1e9, 0, 1),
])
def test_large_tolerance_stops_after_one_iteration(tol, maxiter, iterations):
    objective = Recorder()
    spsa_minimize(objective, [0.0, 0.0, 0.0], tol=tol, maxiter=maxiter)
    assert len(objective.points) == 2 * iterations


# The run is also bounded by `maxiter` when a tolerance is given, so objectives whose gradient
# estimate never meets the tolerance still end.
@pytest.mark.parametrize("func, x0", [
    (lambda x: np.random.random(), [0.0, 0.0]),
    (lambda x: float("nan"), [0.0, 0.0]),
    (lambda x: 0.0, []),
])
def test_tolerance_run_also_stops_after_maxiter(func, x0):
    objective = Recorder(func)
    seen = []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        spsa_minimize(objective, x0, tol=1e-300, maxiter=6, callback=seen.append)
    assert len(seen) == 6 and len(objective.points) == 12


# Only an integer maxiter caps a run with a tolerance: maxiter=None (or another non-integer)
# runs until the tolerance holds, past the default 100 iterations.
@pytest.mark.parametrize("maxiter, cap", [(None, None), (50.0, None), (300, 300), (np.int64(300), 300)])
def test_tolerance_run_is_capped_only_by_an_integer_maxiter(maxiter, cap):
    np.random.seed(0)
    expected = reference_minimize(quadratic, [0.0, 0.0, 0.0], tol=1e-3, a=0.2,
                                  maxiter=float("inf") if cap is None else cap)
    result, seen = run_seeded(0, quadratic, [0.0, 0.0, 0.0], tol=1e-3, a=0.2, maxiter=maxiter)
    assert len(seen) == len(expected)
    assert len(seen) == cap if cap else len(seen) > 300
    assert np.array_equal(result, expected[-1])


# Without an integer maxiter only the tolerance ends a run: a tol that the norm of the gradient
# estimate per variable can never fall below (it is never negative, and not a number without
# variables) is refused before anything is drawn or evaluated.
@pytest.mark.parametrize("tol, maxiter, x0, message", [
    (float("nan"), None, [0.0, 0.0], "tol must be positive when maxiter is not an integer, got nan"),
    (np.float32("nan"), 50.0, [0.0, 0.0], "tol must be positive when maxiter is not an integer, got nan"),
    (0, None, [0.0, 0.0], "tol must be positive when maxiter is not an integer, got 0"),
    (-1e-3, None, [0.0, 0.0], "tol must be positive when maxiter is not an integer, got -0.001"),
    (-np.inf, None, [0.0, 0.0], "tol must be positive when maxiter is not an integer, got -inf"),
    (0.1, None, [], "tol cannot stop a run without variables when maxiter is not an integer"),
    (np.inf, None, [], "tol cannot stop a run without variables when maxiter is not an integer"),
])
def test_a_tolerance_that_could_never_end_an_uncapped_run_is_refused(tol, maxiter, x0, message):
    state = np.random.get_state()[1].copy()
    with pytest.raises(ValueError) as caught:
        spsa_minimize(must_not_run, x0, tol=tol, maxiter=maxiter)
    assert str(caught.value) == message
    np.testing.assert_array_equal(np.random.get_state()[1], state)


def test_a_tolerance_that_cannot_be_compared_fails_as_the_run_would_compare_it():
    with pytest.raises(TypeError) as expected:
        np.float64(0.5) < "small"
    with pytest.raises(TypeError) as caught:
        spsa_minimize(must_not_run, [0.0], tol="small", maxiter=None)
    assert type(caught.value) is type(expected.value) and str(caught.value) == str(expected.value)


# The tolerance is checked after the gains and the bounds: whatever tol is, a reversed pair, a
# wrong number of pairs or bounds that are no table fail as they do with a tolerance that can end
# the run, and empty bounds print their warning before the tolerance is refused.
NOT_POSITIVE = "tol must be positive when maxiter is not an integer, got "
NO_VARIABLES = "tol cannot stop a run without variables when maxiter is not an integer"


@pytest.mark.parametrize("x0, bounds, tol, maxiter, error, message, printed", [
    ([0.5], [(1, 0)], 0, None, ValueError, REVERSED_PAIR, ""),
    ([0.5], [(1, 0)], 0, 5, ValueError, REVERSED_PAIR, ""),
    ([0.5], [(1, 0)], "small", None, ValueError, REVERSED_PAIR, ""),
    ([], [(1, 0)], 0.1, None, ValueError, REVERSED_PAIR, ""),
    ([0.5, 0.5, 0.5], [(0, 1), (2, 1)], float("nan"), 50.0, ValueError, REVERSED_PAIR, ""),
    ([0.5, 0.5, 0.5], [(0, 1), (0, 1)], -1, None, IndexError, BOUNDS_COUNT, ""),
    ([0.5, 0.5], (0, 1), 0, None, IndexError,
     "too many indices for array: array is 1-dimensional, but 2 were indexed", ""),
    ([0.5], [], 0, None, ValueError, NOT_POSITIVE + "0", EMPTY_BOUNDS_LINE),
    ([], (), 0.1, None, ValueError, NO_VARIABLES, EMPTY_BOUNDS_LINE),
    ([0.5], [(0, 1)], -np.inf, None, ValueError, NOT_POSITIVE + "-inf", ""),
    ([0.5, 0.5], None, 0, None, ValueError, NOT_POSITIVE + "0", ""),
])
def test_bounds_are_checked_before_the_tolerance(capsys, x0, bounds, tol, maxiter, error, message,
                                                 printed):
    state = np.random.get_state()[1].copy()
    with pytest.raises(error) as caught:
        spsa_minimize(must_not_run, x0, tol=tol, bounds=bounds, maxiter=maxiter)
    assert str(caught.value) == message
    assert capsys.readouterr().out == printed
    np.testing.assert_array_equal(np.random.get_state()[1], state)


def test_a_start_that_cannot_be_clipped_fails_before_the_tolerance():
    with pytest.raises(Exception) as expected:
        np.clip(["a"], [0], [1])
    with pytest.raises(Exception) as caught:
        spsa_minimize(must_not_run, ["a"], tol=0, bounds=[(0, 1)], maxiter=None)
    assert type(caught.value) is type(expected.value) and str(caught.value) == str(expected.value)


# Runs that end are left as they were: with an integer maxiter (100 by default) a tolerance
# that never holds runs every iteration, and an infinite one stops after the first.
@pytest.mark.parametrize("tol, options, iterations", [
    (float("nan"), {"maxiter": 5}, 5),
    (float("nan"), {}, 100),
    (0, {"maxiter": 5}, 5),
    (-1, {"maxiter": 5}, 5),
    (np.inf, {"maxiter": None}, 1),
    (np.inf, {"maxiter": 5}, 1),
])
def test_tolerances_of_runs_that_end_are_accepted(tol, options, iterations):
    objective = Recorder()
    spsa_minimize(objective, [0.0, 0.0, 0.0], tol=tol, **options)
    assert len(objective.points) == 2 * iterations


# ---- zero perturbation difference ---------------------------------------------------------------

# A variable whose perturbed points coincide after clipping (equal bounds, or a step lost to
# rounding) gets the gradient component 0 rather than 0/0, whatever kind of number the
# objective returns.
@pytest.mark.parametrize("x0, bounds, fixed, number", [
    ([0.0, 0.0], [(0.5, 0.5), (-3, 3)], 0.5, float),
    ([1e20, 0.0], None, 1e20, float),
    ([0.0, 0.0], [(0.5, 0.5), (-3, 3)], 0.5, np.float32),
])
def test_zero_perturbation_difference_gives_zero_gradient(x0, bounds, fixed, number):
    seen = []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        np.random.seed(9)
        spsa_minimize(lambda x: number(np.tanh(x[0]) + (x[1] - 1.0) ** 2), x0,
                      bounds=bounds, callback=seen.append, maxiter=150)
    assert all(x[0] == fixed for x in seen)
    assert abs(seen[-1][1] - 1.0) < 1e-3


def test_fixed_variable_lets_the_tolerance_stop():
    seen = []
    spsa_minimize(lambda x: float((x[0] - 1.0) ** 2), [0.0], bounds=[(0.5, 0.5)], tol=1e-12,
                  callback=seen.append)
    assert len(seen) == 1 and np.array_equal(seen[0], [0.5])


# ---- a run without end stops on Ctrl-C ---------------------------------------------------------------

def test_an_endless_run_of_a_builtin_objective_stops_on_sigint():
    """len has no Python code in it: only the minimiser itself can see Ctrl-C."""
    printed = stops_on_sigint("from vorededo_zaz.QAOA.spsa import spsa_minimize\nx0 = [0.5, 2.0]",
                              "spsa_minimize(len, x0, maxiter=2**70)",
                              "print(x0, spsa_minimize(len, x0, maxiter=3))")
    assert printed == "[0.5, 2.0] [0.5 2. ]\n"
