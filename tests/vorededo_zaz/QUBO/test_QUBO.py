"""vorededo_zaz.QUBO.QUBO: the quadratic binary model (coefficients, evaluation, exhaustive
search, value register and phase-encoding circuit) and its two solvers, checked against
brute force, the SDK's state vector and hand-built Hamiltonians."""
import builtins
import doctest
import fractions
import inspect
import math
import warnings

import numpy as np
import pytest
import sympy as sp

from child_interpreter import run_script
from interruption import stops_on_sigint
from pytarnix3.core import H, QCircuit, U1, Z, set_random_seed
from pytarnix3.hamiltonian import PauliOperator
from qubo_reference import (assignments, basis_index, brute_force, operator_value, q_value, state_after,
                            terms_of)
from vorededo_zaz.Grover import GroverAdaptiveSearch
from vorededo_zaz.QAOA import qaoa
from vorededo_zaz.QUBO import QUBO
from vorededo_zaz.QUBO.QUBO import QUBO_GAS_pelmar, QUBO_QAOA, QuadraticBinary
from vorededo_zaz.plugin import QFT

x0, x1, x2, x3, x4, x10 = sp.symbols("x0 x1 x2 x3 x4 x10")

# The worked model: -0.5·x0·x1 - 0.7·x0·x1 + 0.9·x1·x2 + 1.3·x0 - x1 - 0.5·x2.
WORKED = -0.5 * x0 * x1 - 0.7 * x0 * x1 + 0.9 * x1 * x2 + 1.3 * x0 - x1 - 0.5 * x2
WORKED_DICT = {"quadratic": [[0, -1.2, 0], [0, 0, 0.9], [0, 0, 0]], "linear": [1.3, -1, -0.5], "constant": 0}
NO_VARIABLES = "无法从给定函数创建多项式：函数中没有变量。"
SIZE_MESSAGE = "Quadratic size should be eqaul to linear size"
EMPTY_REGISTER = "量子比特列表不能为空"
LAYER_MESSAGE = "layer number must be a positive integer"


def model_of(A, b, c):
    return {"quadratic": A, "linear": b, "constant": c}


def random_integer_model(rng, n, low=-3, high=4):
    A = rng.integers(low, high, size=(n, n)).tolist()
    return model_of(A, rng.integers(low, high, size=n).tolist(), int(rng.integers(low, high)))


# ---- the module frame ---------------------------------------------------------------------------

class TestModule:
    def test_names_bound_in_load_order(self):
        names = list(vars(QUBO))
        order = ["Union", "Optional", "List", "np", "QCircuit", "U1", "Z", "PauliOperator", "sp",
                 "hadamard_circuit", "QFT", "Grover", "GroverAdaptiveSearch", "qaoa", "_quadratic_func_to_coeff",
                 "QuadraticBinary", "_bit_to_list", "_get_index", "_pre_init_select", "QUBO_GAS_pelmar", "QUBO_QAOA"]
        assert [names.index(name) for name in order] == sorted(names.index(name) for name in order)
        assert QUBO.qaoa is qaoa and QUBO.GroverAdaptiveSearch is GroverAdaptiveSearch and QUBO.sp is sp
        assert QUBO.List is __import__("typing").List and QUBO.QFT is QFT

    @pytest.mark.parametrize("cls, base, methods", [
        (QuadraticBinary, object, ["__init__", "query_qnumber", "cir", "function_value", "qubobytraversal"]),
        (QUBO_GAS_pelmar, QuadraticBinary, ["__init__", "run", "_flip_oracle_function", "_n_value_function",
                                            "_value_function"]),
        (QUBO_QAOA, QuadraticBinary, ["__init__", "run"]),
    ])
    def test_plain_classes(self, cls, base, methods):
        assert cls.__bases__ == (base,)
        assert cls.__module__ == "vorededo_zaz.QUBO.QUBO" and cls.__qualname__ == cls.__name__
        assert [k for k in vars(cls) if not k.startswith("__") or k == "__init__"] == methods

    @pytest.mark.parametrize("func, text", [
        (QUBO._quadratic_func_to_coeff, "(quadratic_func)"),
        (QUBO._bit_to_list, "(t, n)"),
        (QUBO._get_index, "(lst, item)"),
        (QUBO._pre_init_select, "(quadratic, linear, constant)"),
        (QuadraticBinary.query_qnumber, "(self) -> List[int]"),
        (QuadraticBinary.cir, "(self, q_key, q_res)"),
        (QUBO_GAS_pelmar.run, "(self, continue_times: int = 5, init_value=None, process_show=False)"),
        (QUBO_QAOA.run, "(self, layer=None, optimizer='SLSQP', optimizer_option=None)"),
    ])
    def test_signatures(self, func, text):
        assert str(inspect.signature(func)) == text

    @pytest.mark.parametrize("name", ["_quadratic_func_to_coeff", "QuadraticBinary", "_bit_to_list", "_get_index",
                                      "_pre_init_select", "QUBO_GAS_pelmar", "QUBO_QAOA"])
    def test_docstring_examples_run(self, name):
        obj = getattr(QUBO, name)
        tests = doctest.DocTestFinder().find(obj, name, globs=dict(vars(QUBO)))
        assert sum(len(t.examples) for t in tests) > 0
        runner = doctest.DocTestRunner()
        for t in tests:
            runner.run(t)
        assert runner.failures == 0


# ---- coefficients of a sympy expression -----------------------------------------------------------

class TestCoefficients:
    @pytest.mark.parametrize("expr, quadratic, linear, constant", [
        (WORKED, [[0, -1.2, 0], [0, 0, 0.9], [0, 0, 0]], [1.3, -1, -0.5], 0.0),
        (3 * x0**2 + 2 * x0 + x0 * x1 + 4, [[0, 1], [0, 0]], [5, 0], 4.0),
        (sp.Rational(1, 3) * x0 - 2, [[0]], [1 / 3], -2.0),
        # Binary variables: a power is the variable, whatever the degree of the monomial.
        (x0**3 + 2 * x0, [[0]], [3], 0.0),
        (x0**2 * x1 + x0 * x1 + x1, [[0, 2], [0, 0]], [0, 1], 0.0),
    ])
    def test_model_from_expression(self, expr, quadratic, linear, constant):
        model = QuadraticBinary(expr)
        assert list(vars(model)) == ["constant", "linear", "quadratic"]
        assert model.quadratic.dtype == np.float64 and model.linear.dtype == np.float64
        np.testing.assert_allclose(model.quadratic, quadratic, rtol=0, atol=1e-15)
        np.testing.assert_allclose(model.linear, linear, rtol=0, atol=1e-15)
        assert type(model.constant) is np.float64 and model.constant == pytest.approx(constant, abs=1e-15)

    def test_generator_order_is_sympys(self):
        # x2 before x10, and a symbol meant as a parameter becomes a variable too.
        a = sp.Symbol("a")
        quadratic, linear, constant = QUBO._quadratic_func_to_coeff(x10 + 2 * x2 + a * x2)
        assert sp.Poly(x10 + 2 * x2 + a * x2).gens == (x2, x10, a)
        assert linear.tolist() == [2, 1, 0] and quadratic.tolist() == [[0, 0, 1], [0, 0, 0], [0, 0, 0]]

    @pytest.mark.parametrize("expr, error, message", [
        (sp.Integer(3), ValueError, NO_VARIABLES),
        (x0 - x0 + 3, ValueError, NO_VARIABLES),
        (x0 * x1 * x2 + x0, ValueError,
         "Only quadratic binary functions are supported: the term x0*x1*x2 has more than two variables"),
        (x0**2 * x1 * x2, ValueError,
         "Only quadratic binary functions are supported: the term x0**2*x1*x2 has more than two variables"),
    ])
    def test_refused_expressions(self, expr, error, message):
        with pytest.raises(error) as info:
            QuadraticBinary(expr)
        assert str(info.value) == message

    def test_sympy_errors_pass_through(self):
        with pytest.raises(sp.PolynomialError) as info:
            QuadraticBinary(x0 < 1)
        assert str(info.value) == "expression must be of type Expr"


# ---- the constructor on dictionaries ---------------------------------------------------------

class TestDictionaryModel:
    @pytest.mark.parametrize("problem, quadratic, linear", [
        ({"quadratic": None, "linear": [1, 2], "constant": 0}, [[0, 0], [0, 0]], [1, 2]),
        ({"quadratic": [[1, 2], [3, 4]], "linear": None, "constant": 1}, [[1, 2], [3, 4]], [0, 0]),
        ({"quadratic": None, "linear": None, "constant": 2}, [[0]], [0]),
    ])
    def test_missing_coefficients_become_integer_zeros(self, problem, quadratic, linear):
        model = QuadraticBinary(problem)
        assert model.quadratic == quadratic and model.linear == linear
        assert all(type(v) is int for v in model.linear)

    def test_values_kept_as_given(self):
        A, b, c = np.eye(2), [1, 2], None
        model = QuadraticBinary(model_of(A, b, c))
        assert model.quadratic is A and model.linear is b and model.constant is None

    def test_dict_subclass_answers_with_its_own_lookup(self):
        class Defaults(dict):
            def __missing__(self, key):
                return None
        model = QuadraticBinary(Defaults(linear=[1, 2]))
        assert (model.quadratic, model.linear, model.constant) == ([[0, 0], [0, 0]], [1, 2], None)

    @pytest.mark.parametrize("problem, error, message", [
        ({"quadratic": [[0, 1], [0, 0]], "linear": [1, 2, 3], "constant": 0}, ValueError, SIZE_MESSAGE),
        ({"linear": [1], "constant": 0}, KeyError, "'quadratic'"),
        ({"quadratic": [[1]], "linear": [1]}, KeyError, "'constant'"),
        ([WORKED_DICT], ValueError, "Input error."),
        (3, ValueError, "Input error."),
        ({"quadratic": 5, "linear": [1], "constant": 0}, TypeError, "object of type 'int' has no len()"),
    ])
    def test_refused(self, problem, error, message):
        with pytest.raises(error) as info:
            QuadraticBinary(problem)
        assert str(info.value) == message


# ---- function_value ------------------------------------------------------------------------

class TestFunctionValue:
    @pytest.mark.parametrize("problem, x, value", [
        (WORKED, [0, 1, 0], -1.0),
        (WORKED_DICT, (1, 1, 0), -0.9),
        (WORKED_DICT, np.array([0, 0, 1]), -0.5),
        ({"quadratic": [[1, 2], [3, 4]], "linear": None, "constant": 1}, [1, 1], 11.0),  # all n² entries
        ({"quadratic": [], "linear": [], "constant": 5}, [], 5.0),
        ({"quadratic": [[0]], "linear": [1], "constant": 0}, [2], 2.0),  # values are not checked to be 0/1
    ])
    def test_values(self, problem, x, value):
        got = QuadraticBinary(problem).function_value(x)
        assert type(got) is float and got == pytest.approx(value, abs=1e-12)

    def test_random_models_against_brute_force(self):
        rng = np.random.default_rng(5)
        for _ in range(5):
            A, b = rng.normal(size=(4, 4)), rng.normal(size=4)
            model = QuadraticBinary(model_of(A, b, 0.25))
            for x in assignments(4):
                assert model.function_value(x) == q_value(A, b, 0.25, x)

    @pytest.mark.parametrize("x", [[1], (0, 1), [0, 1, 0, 1]])
    def test_wrong_length_refused_before_any_arithmetic(self, x):
        with pytest.raises(ValueError) as info:
            QuadraticBinary(WORKED_DICT).function_value(x)
        assert str(info.value) == f"var_array must hold 3 values, one per variable, got {len(x)}"

    def test_constant_none(self):
        with pytest.raises(TypeError):
            QuadraticBinary(model_of([[1]], [1], None)).function_value([1])


# ---- qubobytraversal ---------------------------------------------------------------------------

NON_FINITE = [math.nan, math.inf, -math.inf]


def traversal_with_warnings(model):
    """What qubobytraversal returns or raises, with the messages of the warnings it gives."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            outcome = repr(model.qubobytraversal())
        except Exception as error:
            outcome = (type(error), str(error))
    return outcome, [str(w.message) for w in caught]


class IndexWithItsOwnArithmetic:
    """An integer by __index__ whose products and sums are its own, not those of -3."""

    def __index__(self):
        return -3

    def __mul__(self, other):
        return 5 * other

    __rmul__ = __mul__

    def __add__(self, other):
        return other + 5

    __radd__ = __add__

    def __float__(self):
        return 5.0


class IntWithItsOwnProduct(int):
    def __mul__(self, other):
        return 7 * int(other)

    __rmul__ = __mul__


class ThroughPython(QuadraticBinary):
    """The same model with function_value overridden, so the search calls it per assignment."""

    def function_value(self, var_array):
        return super().function_value(var_array)


class TestTraversal:
    @pytest.mark.parametrize("problem, result", [
        (WORKED, ([[0, 1, 0]], -1.0)),
        (-x0 - x1 + 2 * x0 * x1, ([[0, 1], [1, 0]], -1.0)),
        ({"quadratic": None, "linear": None, "constant": 2}, ([[0], [1]], 2.0)),
        ({"quadratic": [], "linear": [], "constant": 5}, ([[]], 5.0)),
    ])
    def test_worked_results(self, problem, result):
        got = QuadraticBinary(problem).qubobytraversal()
        assert got == result and type(got[1]) is float

    @pytest.mark.parametrize("A, b, minimisers", [
        # -1e16 + 1 rounds back to -1e16, one term after the other: x1 and x2 add nothing.
        ([[0, 0, 0], [0, 0, 0], [0, 0, 0]], [-1e16, 1.0, 1.0], [[1, 0, 0], [1, 0, 1], [1, 1, 0], [1, 1, 1]]),
        # The pair terms are summed apart and added to the linear sum whole: 2 counts, 1 not.
        ([[0, 1.0, 1.0], [0, 0, 0], [0, 0, 0]], [-1e16, 0, 0], [[1, 0, 0], [1, 0, 1], [1, 1, 0]]),
    ])
    def test_ties_are_exact_in_the_documented_summation_order(self, A, b, minimisers):
        for cls in (QuadraticBinary, ThroughPython):
            assert cls(model_of(A, b, 0.0)).qubobytraversal() == brute_force(A, b, 0.0) == (minimisers, -1e16)

    @pytest.mark.parametrize("make", [
        lambda rng: model_of(rng.normal(size=(6, 6)), rng.normal(size=6), rng.normal()),
        lambda rng: model_of(rng.integers(-2, 3, size=(6, 6)), rng.integers(-2, 3, size=6), 1),
        lambda rng: model_of(rng.integers(-2, 3, size=(6, 6)).tolist(), rng.integers(-2, 3, size=6).tolist(), -1.5),
        lambda rng: model_of((rng.integers(-4, 5, size=(6, 6)) / 4).tolist(), [0.25, -0.5, 1, 0, -0.75, 0.5], 0),
        lambda rng: model_of(rng.normal(size=(6, 7)), tuple(rng.normal(size=6)), np.float64(0.5)),
        lambda rng: model_of([[fractions.Fraction(int(v), 3) for v in row] for row in rng.integers(-3, 4, size=(6, 6))],
                             [fractions.Fraction(1, 3)] * 6, 0),
        lambda rng: model_of(np.zeros((6, 6)), [np.inf, 0, 0, 0, 0, 0], 0),
        lambda rng: model_of(np.zeros((6, 6)), np.array([1, 2, 3, 4, 5, 6], dtype=object), 0),
        lambda rng: model_of(np.zeros((6, 6)), [2**60, 0, 0, 0, 0, -2**60], 0),
        lambda rng: model_of([[1, 2]] * 6, [0] * 6, 0),  # short rows: IndexError on both roads
    ])
    def test_same_result_as_the_python_road(self, make):
        problem = make(np.random.default_rng(11))
        outcomes = []
        for cls in (QuadraticBinary, ThroughPython):
            try:
                with np.errstate(invalid="ignore"):  # inf * 0
                    outcomes.append(cls(problem).qubobytraversal())
            except Exception as error:  # both roads must fail alike
                outcomes.append((type(error), str(error)))
        fast, slow = outcomes
        assert repr(fast) == repr(slow)

    def test_random_models_against_brute_force(self):
        rng = np.random.default_rng(3)
        for _ in range(3):
            problem = random_integer_model(rng, 7)
            assert QuadraticBinary(problem).qubobytraversal() == brute_force(*problem.values())

    @pytest.mark.parametrize("value", NON_FINITE + [1e308, -1e308])
    @pytest.mark.parametrize("where", ["constant", "linear", "diagonal", "pair", "lower pair"])
    @pytest.mark.parametrize("as_arrays", [False, True])
    def test_non_finite_and_overflowing_coefficients_as_the_python_road(self, value, where, as_arrays):
        """Each road gives the same minimisers and minimum, and the same RuntimeWarnings of
        numpy's overflowing or invalid arithmetic (none from a shortcut of its own)."""
        A, b, c = [[0.0, -1.0, 0.0], [0.0, 0.0, 2.0], [0.0, 0.0, 0.0]], [0.5, 1e308, -0.5], 1.0
        if where == "constant":
            c = value
        elif where == "linear":
            b[0] = value
        else:
            i, j = {"diagonal": (2, 2), "pair": (0, 2), "lower pair": (1, 0)}[where]
            A[i][j] = value
        problem = model_of(np.array(A), np.array(b), np.float64(c)) if as_arrays else model_of(A, b, c)
        fast, slow = (traversal_with_warnings(cls(problem)) for cls in (QuadraticBinary, ThroughPython))
        assert fast == slow

    @pytest.mark.parametrize("coefficient", [IndexWithItsOwnArithmetic(), IntWithItsOwnProduct(3)])
    @pytest.mark.parametrize("where", ["linear", "pair"])
    def test_coefficients_with_their_own_arithmetic_as_the_python_road(self, coefficient, where):
        A, b = [[0, 0], [0, 0]], [1, -1]
        if where == "linear":
            b[0] = coefficient
        else:
            A[0][1] = coefficient
        problem = model_of(A, b, 0)
        assert QuadraticBinary(problem).qubobytraversal() == ThroughPython(problem).qubobytraversal()

    @pytest.mark.parametrize("integer", [np.int8, np.uint16, np.int32, np.int64, np.uint64, bool])
    def test_numpy_and_bool_integers_count_as_their_values(self, integer, monkeypatch):
        problem = model_of([[integer(0), integer(1)], [integer(0), integer(1)]], [integer(1), integer(0)], integer(1))
        calls = []
        monkeypatch.setattr(ThroughPython, "function_value",
                            lambda self, x: calls.append(x) or QuadraticBinary.function_value(self, x))
        assert QuadraticBinary(problem).qubobytraversal() == ThroughPython(problem).qubobytraversal()
        assert len(calls) == 4  # the first call took the C++ loop, the second the Python road

    @pytest.mark.parametrize("name", ["_bit_to_list", "np", "sum", "range"])
    def test_replaced_globals_take_the_python_road(self, monkeypatch, name):
        calls = []
        original = getattr(QUBO, name, None) or getattr(builtins, name)

        class Spy:
            def __getattr__(self, attr):
                calls.append(attr)
                return getattr(original, attr)

            def __call__(self, *args):
                calls.append(args)
                return original(*args)

        monkeypatch.setattr(QUBO, name, Spy(), raising=False)
        assert QuadraticBinary(WORKED).qubobytraversal() == ([[0, 1, 0]], -1.0)
        assert calls


# ---- the helpers ---------------------------------------------------------------------------------

class TestHelpers:
    @pytest.mark.parametrize("t, n, bits", [(6, 3, [1, 1, 0]), (0, 2, [0, 0]), (1, 4, [0, 0, 0, 1]), (5, 3, [1, 0, 1])])
    def test_bit_to_list(self, t, n, bits):
        assert QUBO._bit_to_list(t, n) == bits

    @pytest.mark.parametrize("t, n", [(4, 2), (-1, 3)])
    def test_bit_to_list_overrun(self, t, n):
        with pytest.raises(IndexError):
            QUBO._bit_to_list(t, n)

    @pytest.mark.parametrize("lst, item, positions", [
        ((1, 2, 1), 1, [0, 2]), ([], 1, []), ([math.nan], math.nan, []), (np.array([3, 1, 3]), 3, [0, 2]),
    ])
    def test_get_index(self, lst, item, positions):
        assert QUBO._get_index(lst, item) == positions

    def test_pre_init_select_is_the_expectation_at_probability_one_over_n(self):
        rng = np.random.default_rng(2)
        A, b, c = rng.normal(size=(4, 4)), rng.normal(size=4), 0.5
        upper = np.triu(A, 1)
        expected = c + b.sum() / 4 + np.trace(A) / 4 + upper.sum() / 16
        assert QUBO._pre_init_select(A, b, c) == pytest.approx(expected, rel=1e-12)

    def test_pre_init_select_empty(self):
        with pytest.raises(ZeroDivisionError):
            QUBO._pre_init_select([], [], 0)


# ---- query_qnumber -------------------------------------------------------------------------------

class TestQueryQnumber:
    @pytest.mark.parametrize("problem, sizes", [
        (WORKED_DICT, [3, 3]),
        ({**WORKED_DICT, "constant": 1}, [3, 3]),  # shifted by a current minimum of -1
        ({"quadratic": [[0]], "linear": [3], "constant": -1}, [1, 2]),
        ({"quadratic": [[0]], "linear": [0], "constant": 0}, [1, 0]),
        ({"quadratic": [[0]], "linear": [-0.25], "constant": 0}, [1, 0]),
        ({"quadratic": [], "linear": [], "constant": 5}, [1, 3]),
        ({"quadratic": [[1, 2], [3, 4]], "linear": [0, 0], "constant": 0}, [2, 4]),  # every entry counts
        (WORKED + 2, [3, 3]),  # a constant from sympy is a numpy float
    ])
    def test_worked_sizes(self, problem, sizes):
        got = QuadraticBinary(problem).query_qnumber()
        assert got == sizes and isinstance(got[0], np.integer) and type(got[1]) is int

    @pytest.mark.parametrize("max_val, bits", [(0.5, 1), (1, 1), (2, 2), (3, 2), (4, 3), (7, 3), (8, 4)])
    def test_positive_side_has_no_sign_bit(self, max_val, bits):
        assert QuadraticBinary(model_of([[0]], [max_val], 0)).query_qnumber() == [1, bits]

    @pytest.mark.parametrize("min_val, bits", [(-0.1, 0), (-0.5, 0), (-0.7, 1), (-1, 1), (-2, 2), (-3, 3), (-4, 3),
                                               (-5, 4)])
    def test_negative_side_has_a_sign_bit(self, min_val, bits):
        assert QuadraticBinary(model_of([[0]], [min_val], 0)).query_qnumber() == [1, bits]

    def test_none_coefficients_set_after_construction(self):
        model = QuadraticBinary(WORKED_DICT)
        model.linear = None
        with pytest.raises(TypeError):
            model.query_qnumber()

    @pytest.mark.parametrize("log2", [2**63 - 1, 2**64, 2**70], ids=["2**63 - 1", "2**64", "2**70"])
    def test_bit_counts_are_python_ints_of_any_size(self, log2):
        # numpy's object loop calls a coefficient's own log2; int(np.ceil(...)) + 1 is then
        # Python's sum, 2**63 for the first.
        class Weight:
            def __lt__(self, other): return True
            def __gt__(self, other): return False
            def __add__(self, other): return self
            __radd__ = __add__
            def __abs__(self): return self
            def log2(self): return log2

        sizes = QuadraticBinary({"quadratic": None, "linear": [Weight()], "constant": 0}).query_qnumber()
        assert sizes == [1, log2 + 1] and type(sizes[1]) is int


# ---- cir: the phase-encoding value circuit ----------------------------------------------------

def expected_circuit(q_res, rotations):
    """H on the value qubits, U1 rotations [(weight, controls)] on every value qubit, then the
    inverse QFT, built from the SDK gates."""
    m = len(q_res)
    circuit = QCircuit()
    for q in q_res:
        circuit << H(q)
    for w, controls in rotations:
        for k, q in enumerate(q_res):
            gate = U1(q, 2 * math.pi * w * 2**k / 2**m)
            circuit << (gate if controls is None else gate.control(controls))
    circuit << QFT(q_res).dagger()
    return circuit


class TestCir:
    def test_worked_circuit(self):
        circuit = QuadraticBinary(WORKED_DICT).cir([0, 1, 2], [3, 4])
        expected = expected_circuit([3, 4], [(1.3, 0), (-1, 1), (-0.5, 2), (-1.2, [0, 1]), (0.9, [1, 2])])
        assert str(circuit) == str(expected)
        angles = [float(line.split("(")[1].split(")")[0]) for line in str(circuit).splitlines() if "U1" in line]
        assert angles == pytest.approx([2.042035, 4.084070, -1.570796, -3.141593, -0.785398, -1.570796, -1.884956,
                                        -3.769911, 1.413717, 2.827433], abs=1e-6)

    @pytest.mark.parametrize("problem, q_key, rotations", [
        # A constant gives uncontrolled rotations; an exact zero weight none, however small
        # a non-zero weight is.
        ({"quadratic": [[0, 0], [0, 0]], "linear": [1e-17, 0], "constant": 3}, [0, 1], [(3, None), (1e-17, 0)]),
        ({"quadratic": [[-2, 0], [0, 0]], "linear": [2, 1], "constant": 0}, [0, 1], [(1, 1)]),
        # Both triangles form one pair weight, and a diagonal entry joins the linear weight.
        ({"quadratic": [[1, 1], [2, 0]], "linear": [0, 0], "constant": 0}, [0, 1], [(1, 0), (3, [0, 1])]),
        ({"quadratic": [], "linear": [], "constant": 5}, [], [(5, None)]),
        # A shorter variable register encodes only its first variables.
        (WORKED_DICT, [0, 1], [(1.3, 0), (-1, 1), (-1.2, [0, 1])]),
    ])
    def test_rotations(self, problem, q_key, rotations):
        q_res = [2, 3, 4]
        assert str(QuadraticBinary(problem).cir(q_key, q_res)) == str(expected_circuit(q_res, rotations))

    def test_none_coefficients_count_as_zero(self):
        model = QuadraticBinary(WORKED_DICT)
        model.linear = None
        assert str(model.cir([0, 1, 2], [3, 4])) == str(expected_circuit([3, 4], [(-1.2, [0, 1]), (0.9, [1, 2])]))
        model.quadratic = None
        assert str(model.cir([0, 1, 2], [3, 4])) == str(expected_circuit([3, 4], []))

    @pytest.mark.parametrize("q_key, q_res, m", [
        ([0, 1, 2], [3, 4, 5, 6], 4),
        ([4, 0, 2], [5, 1, 3, 6], 4),   # any qubit order: x_i on q_key[i], bit k on q_res[k]
        ([0, 1, 2], [3, 4], 2),         # too narrow: the value wraps modulo 2^m
    ])
    def test_value_register_holds_q_in_twos_complement(self, q_key, q_res, m):
        problem = {"quadratic": [[1, -2, 3], [0, 2, -3], [1, 0, -1]], "linear": [-1, 2, -2], "constant": 1}
        circuit = QuadraticBinary(problem).cir(q_key, q_res)
        for x in assignments(3):
            q = int(q_value(*problem.values(), x))
            state = state_after(circuit, 7, [q_key[i] for i in range(3) if x[i]])
            value_bits = {q_res[k]: (q % 2**m >> k) & 1 for k in range(m)}
            expected = basis_index({**dict(zip(q_key, x)), **value_bits})
            assert abs(state[expected]) == pytest.approx(1, abs=1e-9), (x, q)

    def test_dagger_uncomputes(self):
        model = QuadraticBinary(WORKED_DICT)
        circuit = QCircuit()
        circuit << model.cir([0, 1, 2], [3, 4, 5]) << model.cir([0, 1, 2], [3, 4, 5]).dagger()
        state = state_after(circuit, 6, [0, 2])
        assert abs(state[0b101]) == pytest.approx(1, abs=1e-9)

    @pytest.mark.parametrize("q_key, q_res, error, message", [
        ([0, 1, 2], [], ValueError, EMPTY_REGISTER),
        ([0, 1, 2], (3, 4), TypeError, "Argument 'qubit_list' has incorrect type (expected list, got tuple)"),
        ([0, 1, 2], [3, -4], ValueError, "size_t类型不允许负数，输入索引为 -4"),
        (None, [3, 4], TypeError, "object of type 'NoneType' has no len()"),
        ([0, 1, 2, 5], [3, 4], IndexError, "list index out of range"),
    ])
    def test_refused_registers(self, q_key, q_res, error, message):
        with pytest.raises(error) as info:
            QuadraticBinary(WORKED_DICT).cir(q_key, q_res)
        assert str(info.value) == message


# ---- QUBO_GAS_pelmar -------------------------------------------------------------------------------

# An integer model with a constant term and a unique minimum, -4 at x = (1, 0, 1, 1, 0).
SEARCHED = 3 * x0 * x1 - 2 * x0 - x1 + 2 * x1 * x2 - 3 * x2 + x3 - 2 * x2 * x3 + x0 * x4 - x4 + 2 * x3 * x4 + 2


class RecordingSearch:
    """Stands in for GroverAdaptiveSearch: records how the solver constructs and runs it."""
    made = []

    def __init__(self, **kwargs):
        self.kwargs = kwargs
        RecordingSearch.made.append(self)

    def run(self, **kwargs):
        self.run_kwargs = kwargs
        return "result"


@pytest.fixture
def recording_search(monkeypatch):
    RecordingSearch.made = []
    monkeypatch.setattr(QUBO, "GroverAdaptiveSearch", RecordingSearch)
    return RecordingSearch.made


class TestGroverSolver:
    def test_attributes(self):
        solver = QUBO_GAS_pelmar(WORKED)
        assert list(vars(solver)) == ["constant", "linear", "quadratic", "init_value"]
        assert solver.init_value is solver.constant

    @pytest.mark.parametrize("key, value", [("010", -1.0), ("001", 1.3), ("100", -0.5), ("011", -0.9), ("000", 0)])
    def test_value_function_reads_x0_last(self, key, value):
        assert QUBO_GAS_pelmar(WORKED_DICT)._value_function(key) == pytest.approx(value, abs=1e-12)

    def test_value_function_is_a_numpy_scalar(self):
        assert isinstance(QUBO_GAS_pelmar(WORKED_DICT)._value_function("010"), np.floating)

    @pytest.mark.parametrize("current_min", [0, -1])
    def test_value_register_width(self, current_min):
        assert QUBO_GAS_pelmar(WORKED_DICT)._n_value_function(current_min) == 3

    def test_oracle_structure(self):
        solver = QUBO_GAS_pelmar(WORKED_DICT)
        shifted = QuadraticBinary({**WORKED_DICT, "constant": 0 - (-1)})
        expected = QCircuit()
        expected << shifted.cir([0, 1, 2], [3, 4, 5]) << Z(5) << shifted.cir([0, 1, 2], [3, 4, 5]).dagger()
        assert str(solver._flip_oracle_function([0, 1, 2, 3, 4, 5], -1)) == str(expected)

    @pytest.mark.parametrize("current_min", [2, 0, -1, -3])
    def test_oracle_flips_the_assignments_below_the_minimum(self, current_min):
        problem = {"quadratic": [[0, 3, -1], [0, 0, 2], [0, 0, 0]], "linear": [-2, -1, 1], "constant": 0}
        solver = QUBO_GAS_pelmar(problem)
        m = solver._n_value_function(current_min)
        oracle = solver._flip_oracle_function(list(range(3 + m)), current_min)
        for x in assignments(3):
            state = state_after(oracle, 3 + m, [i for i in range(3) if x[i]])
            shifted = int(q_value(*problem.values(), x)) - current_min
            flipped = shifted % 2**m >= 2 ** (m - 1)  # the top value bit, wrapping included
            assert state[basis_index(dict(enumerate(x)))] == pytest.approx(-1 if flipped else 1, abs=1e-9)
            if -(2 ** (m - 1)) <= shifted < 2 ** (m - 1):
                assert flipped == (shifted < 0)

    def test_run_wires_the_search(self, recording_search):
        solver = QUBO_GAS_pelmar(WORKED)
        assert solver.run() == "result"
        [search] = recording_search
        assert list(search.kwargs) == ["init_value", "n_index", "oracle_circuit"]
        assert search.kwargs["init_value"] is solver.constant and search.kwargs["n_index"] == 3
        assert search.kwargs["oracle_circuit"] == solver._flip_oracle_function
        assert list(search.run_kwargs) == ["continue_times", "n_value_function", "value_function", "process_show"]
        assert search.run_kwargs == {"continue_times": 5, "n_value_function": solver._n_value_function,
                                     "value_function": solver._value_function, "process_show": False}

    def test_run_starting_values(self, recording_search):
        solver = QUBO_GAS_pelmar({**WORKED_DICT, "constant": 2})
        solver.run(init_value=0)
        solver.constant = 7
        solver.run(3, None, True)
        assert [s.kwargs["init_value"] for s in recording_search] == [0, 7]
        assert recording_search[1].run_kwargs["continue_times"] == 3 and recording_search[1].run_kwargs["process_show"]
        assert solver.init_value == 2

    @pytest.mark.parametrize("continue_times, got", [(5.0, "float"), (True, "bool"), (None, "NoneType")])
    def test_continue_times_must_be_an_int(self, recording_search, continue_times, got):
        with pytest.raises(TypeError) as info:
            QUBO_GAS_pelmar(WORKED).run(continue_times)
        assert str(info.value) == f"Argument 'continue_times' has incorrect type (expected int, got {got})"
        assert recording_search == []

    def test_whole_search_finds_the_unique_minimum(self):
        model = QuadraticBinary(SEARCHED)
        A, b, c = model.quadratic, model.linear, model.constant
        assert brute_force(A, b, c) == ([[1, 0, 1, 1, 0]], -4.0)
        np.random.seed(4)
        set_random_seed(4)
        assert QUBO_GAS_pelmar(SEARCHED).run(continue_times=20) == ([[1, 0, 1, 1, 0]], -4.0)

    def test_whole_search_is_repeatable_with_the_seeds(self, capsys):
        runs = []
        for _ in range(2):
            np.random.seed(9)
            set_random_seed(9)
            result = QUBO_GAS_pelmar(SEARCHED).run(continue_times=3, process_show=True)
            runs.append((result, capsys.readouterr().out))
        assert runs[0] == runs[1] and "rotations: " in runs[0][1]

    def test_worked_model_search(self):
        np.random.seed(1)
        set_random_seed(1)
        assert QUBO_GAS_pelmar(WORKED_DICT).run(continue_times=20) == ([[0, 1, 0]], -1.0)

    # A model whose shifted values all lie in (-0.5, 0] once gave an empty value register,
    # on which the first value circuit failed.
    @pytest.mark.parametrize("problem, result", [
        (-x0 / 2, ([[1]], -0.5)),
        (3 - sp.Rational(1, 4) * x0, ([[1]], 2.75)),
        ({"quadratic": [[0]], "linear": [0], "constant": 0}, None),
    ])
    def test_models_that_need_no_value_bits_still_get_one(self, problem, result):
        solver = QUBO_GAS_pelmar(problem)
        assert solver._n_value_function(solver.constant) == 1
        np.random.seed(0)
        set_random_seed(0)
        indexes, minimum = solver.run(continue_times=10)
        if result is None:  # every assignment ties with the constant
            assert minimum == 0 and indexes and all(x in ([0], [1]) for x in indexes)
        else:
            assert (indexes, float(minimum)) == result

    def test_direct_value_circuit_on_an_empty_register_still_fails(self):
        with pytest.raises(ValueError) as info:
            QuadraticBinary({"quadratic": [[0]], "linear": [0], "constant": 0}).cir([0], [])
        assert str(info.value) == EMPTY_REGISTER


# ---- QUBO_QAOA -------------------------------------------------------------------------------------

class RecordingQAOA:
    made = []

    def __init__(self, *args, **kwargs):
        self.args, self.kwargs = args, kwargs
        RecordingQAOA.made.append(self)

    def run(self, *args, **kwargs):
        self.run_args, self.run_kwargs = args, kwargs
        return ({"probabilities": 1.0}, "parameters", "loss")


@pytest.fixture
def recording_qaoa(monkeypatch):
    RecordingQAOA.made = []
    monkeypatch.setattr(qaoa, "QAOA", RecordingQAOA)
    return RecordingQAOA.made


def hamiltonian_of(problem):
    """The operator QUBO_QAOA.run hands to QAOA."""
    QUBO_QAOA(problem).run(layer=1)
    return RecordingQAOA.made[-1].kwargs["problem"]


class TestQAOASolver:
    def test_run_wires_the_solver(self, recording_qaoa):
        solver = QUBO_QAOA(WORKED)
        assert list(vars(solver)) == ["constant", "linear", "quadratic"]
        assert solver.run(2, "COBYLA", {"tol": 1e-3}) == {"probabilities": 1.0}
        [made] = recording_qaoa
        assert made.args == () and list(made.kwargs) == ["problem"]
        assert made.run_args == () and list(made.run_kwargs) == ["layer", "loss_type", "optimize_type", "optimizer",
                                                                 "optimizer_option"]
        assert made.run_kwargs == {"layer": 2, "loss_type": "default", "optimize_type": "default",
                                   "optimizer": "COBYLA", "optimizer_option": {"tol": 1e-3}}

    def test_worked_hamiltonian(self, recording_qaoa):
        p_1 = qaoa.p_1
        expected = (1.3 * p_1(2) - 1 * p_1(1) - 0.5 * p_1(0) - 1.2 * p_1(2) * p_1(1) + 0 * p_1(2) * p_1(0)
                    + 0.9 * p_1(1) * p_1(0) + PauliOperator({"": 0}))
        H = hamiltonian_of(WORKED_DICT)
        got, want = terms_of(H), terms_of(expected)
        assert set(got) == set(want) == {"", "Z0", "Z1", "Z2", "Z0 Z1", "Z0 Z2", "Z1 Z2"}
        assert all(abs(got[k] - want[k]) < 1e-12 for k in want)
        for key, value in [("010", -1), ("110", -0.9), ("100", 1.3), ("001", -0.5)]:
            assert operator_value(H, key) == pytest.approx(value, abs=1e-12)

    def test_keys_read_x0_first(self, recording_qaoa):
        rng = np.random.default_rng(8)
        problem = random_integer_model(rng, 4)
        H = hamiltonian_of(problem)
        model = QuadraticBinary(problem)
        for x in assignments(4):
            assert operator_value(H, "".join(map(str, x))) == pytest.approx(model.function_value(x), abs=1e-9)

    def test_projectors_in_order(self, recording_qaoa, monkeypatch):
        calls = []
        original = qaoa.p_1
        monkeypatch.setattr(qaoa, "p_1", lambda n: calls.append(n) or original(n))
        hamiltonian_of(WORKED_DICT)
        assert calls == [2, 1, 0, 2, 1, 2, 0, 1, 0]

    @pytest.mark.parametrize("problem, values", [
        ({"quadratic": [[2]], "linear": [1], "constant": 3}, {"0": 3, "1": 6}),
        ({"quadratic": [[0, 1], [-1, 0]], "linear": [0, 0], "constant": 0}, {"00": 0, "01": 0, "10": 0, "11": 0}),
    ])
    def test_small_models(self, recording_qaoa, problem, values):
        H = hamiltonian_of(problem)
        assert {k: operator_value(H, k) for k in values} == pytest.approx(values, abs=1e-12)
        n = len(next(iter(values)))
        pairs = {"Z0 Z1"} if n == 2 else set()
        assert {f"Z{q}" for q in range(n)} | pairs <= set(terms_of(H))  # zero weights keep their terms

    @pytest.mark.parametrize("args", [(), (0,), (2.0,), (-1, "SPSA")])
    def test_layer_must_be_given(self, args):
        with pytest.raises(ValueError) as info:
            QUBO_QAOA(WORKED).run(*args)
        assert str(info.value) == LAYER_MESSAGE

    def test_whole_run_favours_the_minimum(self):
        np.random.seed(0)
        probs = QUBO_QAOA({"quadratic": [[0, 0], [0, 0]], "linear": [-1, 0], "constant": 0}).run(layer=3)
        assert list(probs) == sorted(probs, key=probs.get, reverse=True) and len(probs) == 4
        assert max(probs, key=probs.get) == "10" and sum(probs.values()) == pytest.approx(1)


# ---- long calls stop on Ctrl-C -------------------------------------------------------------------

WIDE = """
import numpy as np
from vorededo_zaz.QUBO import QUBO
from vorededo_zaz.QUBO.QUBO import QUBO_GAS_pelmar, QUBO_QAOA, QuadraticBinary

class ThroughPython(QuadraticBinary):
    def function_value(self, var_array):
        return super().function_value(var_array)

n = 20000
row = [0] * n
wide = {"quadratic": [row] * n, "linear": [0] * n, "constant": 1}   # every row one list
forty = {"quadratic": np.zeros((40, 40)), "linear": np.ones(40), "constant": 0.0}
"""


SMALL = "model.linear = [1, 0]; model.quadratic = [[0, 2], [0, 0]]"


@pytest.mark.parametrize("setup, call, after, printed", [
    ("model = QuadraticBinary(forty)", "model.qubobytraversal()",
     "model.linear = np.ones(3); model.quadratic = np.zeros((3, 3)); print(model.qubobytraversal())",
     "([[0, 0, 0]], 0.0)"),
    ("model = ThroughPython(forty)", "model.qubobytraversal()",
     "model.linear = np.ones(3); model.quadratic = np.zeros((3, 3)); print(model.qubobytraversal())",
     "([[0, 0, 0]], 0.0)"),
    ("model = QuadraticBinary(wide)", "model.function_value([1] * n)",
     f"{SMALL}; print(model.function_value([1, 1]))", "4.0"),
    ("model = QUBO_GAS_pelmar(wide)", "model._value_function('1' * n)",
     f"{SMALL}; print(model._value_function('11'))", "4"),
    ("model = QuadraticBinary(wide)", "model.query_qnumber()", f"{SMALL}; print(model.query_qnumber())", "[np.int64(2), 3]"),
    ("model = QuadraticBinary(wide)", "model.cir(list(range(n)), [n])",
     "print(len(model.quadratic), row == [0] * n)", "20000 True"),
    ("", "QUBO._bit_to_list(2 ** 1000000, 1000001)", "print(QUBO._bit_to_list(6, 3))", "[1, 1, 0]"),
])
def test_long_calls_stop_on_ctrl_c(setup, call, after, printed):
    assert stops_on_sigint(WIDE + setup, call, after).strip() == printed


# A lazy importer's module in sys.modules, whose first attribute lookup puts the real numpy
# in its place (dropping the last reference to itself) and has no such attribute itself,
# while the search asks whether a coefficient is one of numpy's integers.
NUMPY_ENTRY_REPLACED_WHILE_LOOKED_UP = """
import sys, types, warnings
import numpy
warnings.simplefilter("ignore", numpy.exceptions.ComplexWarning)  # the complex constant's
from vorededo_zaz.QUBO.QUBO import QuadraticBinary
model = QuadraticBinary({"quadratic": [[1, 0], [0, 2]], "linear": [1, 2], "constant": 1j})
def install_lazy_numpy():
    lazy = types.ModuleType("numpy")
    def load_on_first_use(name):
        sys.modules["numpy"] = numpy
        raise AttributeError(name)
    lazy.__getattr__ = load_on_first_use
    sys.modules["numpy"] = lazy
install_lazy_numpy()
print(model.qubobytraversal())
"""


def test_a_numpy_module_that_replaces_itself_while_looked_up():
    assert run_script(NUMPY_ENTRY_REPLACED_WHILE_LOOKED_UP) == (0, "([[0, 0]], 0.0)\n", "")
