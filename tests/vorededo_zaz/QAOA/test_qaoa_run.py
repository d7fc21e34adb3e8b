"""QAOA.run: options, initial parameters, bounds, the two strategies and the whole road."""
import numpy as np
import pytest
import sympy as sp

from child_interpreter import run_script
from interruption import stops_on_sigint
from pytarnix3.hamiltonian import PauliOperator
from qaoa_reference import best_cuts, diagonal, maxcut_sympy, z_terms
from vorededo_zaz.QAOA import qaoa, spsa
from vorededo_zaz.QAOA.qaoa import QAOA, parameter_interpolate

x0, x1, x2 = sp.symbols("x0 x1 x2")
PAPER = 2 * x0 * x1 + 3 * x2 - 1
INF = (-np.inf, np.inf)
LAYER_MESSAGE = "layer number must be a positive integer"
OPTIMIZE_TYPE_MESSAGE = "wrong optimize type, only support default, interp"
BOUNDS_MESSAGE = "Shape of parameter bounds should be same with the layer"


class Result:
    def __init__(self, x):
        self.x = x


@pytest.fixture
def minimize_calls(monkeypatch):
    """Replaces scipy's minimize by a recorder that returns the starting point."""
    calls = []

    def fake(fun, x0, **kwargs):
        calls.append((fun, np.array(x0, dtype=float), kwargs))
        return Result(np.array(x0, dtype=float))

    monkeypatch.setattr(qaoa, "minimize", fake)
    return calls


class TestRunOptions:
    def test_defaults(self, minimize_calls):
        np.random.seed(3)
        expected_start = np.random.random(2) * np.pi
        np.random.seed(3)
        q = QAOA(PAPER)
        probs, paras, loss = q.run()
        [(fun, start, kwargs)] = minimize_calls
        assert fun == q._loss_function
        np.testing.assert_array_equal(start, expected_start)
        assert kwargs == {"bounds": [INF, INF], "method": None}
        assert list(kwargs) == ["bounds", "method"]
        np.testing.assert_array_equal(paras, expected_start)
        assert (q.layer, q.loss_type, q.optimize_type, q.optimizer, q.alpha, q.temperature, q.shots) == (
            1, "default", "default", None, 1, 1, -1)
        values = list(probs.values())
        assert values == sorted(values, reverse=True) and len(values) == 8
        assert loss == pytest.approx(sum(p * q.energy_dict[k] for k, p in probs.items()), abs=1e-12)
        assert q.iter == 1 and q.circuit_iter == 2

    def test_options_reach_minimize_as_keywords(self, minimize_calls):
        options = {"tol": 1e-3, "options": {"maxiter": 5}}
        QAOA(PAPER).run(layer=2, optimizer="COBYLA", optimizer_option=options)
        [(_, start, kwargs)] = minimize_calls
        assert len(start) == 4
        assert kwargs == {"bounds": [INF] * 4, "method": "COBYLA", "tol": 1e-3, "options": {"maxiter": 5}}
        assert options == {"tol": 1e-3, "options": {"maxiter": 5}}

    def test_mapping_options_are_converted(self, minimize_calls):
        from types import MappingProxyType

        QAOA(PAPER).run(optimizer_option=MappingProxyType({"tol": 0.5}))
        assert minimize_calls[0][2]["tol"] == 0.5

    @pytest.mark.parametrize("key", ["bounds", "method"])
    def test_options_that_repeat_a_keyword(self, key):
        with pytest.raises(TypeError) as e:
            QAOA(PAPER).run(optimizer_option={key: None})
        assert str(e.value) == f"scipy.optimize._minimize.minimize() got multiple values for keyword argument '{key}'"

    def test_an_option_whose_key_empties_the_options_while_looked_up(self):
        # The key's __hash__ runs as the options are passed on, and empties every dict that
        # holds the key: the options passed along the way among them.
        assert run_script(OPTIONS_EMPTIED_BY_A_KEY_WHILE_PASSED_ON) == (
            0, "RuntimeError: dictionary changed size during iteration\n", "")

    def test_spsa_receives_loss_start_bounds_and_options(self, monkeypatch):
        calls = []

        def fake(func, x0, **kwargs):
            calls.append((func, list(x0), kwargs))
            return np.array(x0)

        monkeypatch.setattr(spsa, "spsa_minimize", fake)
        q = QAOA(PAPER)
        _, paras, _ = q.run(layer=1, initial_para=[0.5, 0.25], optimizer="SPSA",
                            optimizer_option={"maxiter": 3, "a": 0.2}, gamma_bounds=[(0, 1)])
        [(func, start, kwargs)] = calls
        assert func == q._loss_function and start == [0.5, 0.25]
        assert kwargs == {"bounds": [(0, 1), INF], "maxiter": 3, "a": 0.2}
        assert list(paras) == [0.5, 0.25]

    def test_spsa_bounds_option_repeats_a_keyword(self):
        with pytest.raises(TypeError) as e:
            QAOA(PAPER).run(optimizer="SPSA", optimizer_option={"bounds": None})
        assert str(e.value) == "vorededo_zaz.QAOA.spsa.spsa_minimize() got multiple values for keyword argument 'bounds'"

    def test_lower_case_spsa_goes_to_scipy(self, minimize_calls):
        QAOA(PAPER).run(optimizer="spsa")
        assert minimize_calls[0][2]["method"] == "spsa"

    def test_loss_options_are_stored_for_every_loss_type(self, minimize_calls):
        q = QAOA(PAPER)
        q.run(alpha=0.3, temperature=0.2, unknown=5)
        assert (q.alpha, q.temperature, q.loss_type) == (0.3, 0.2, "default")

    @pytest.mark.parametrize("layer", [None, 0, -1, 2.0, np.int64(2), "1"])
    def test_invalid_layer(self, layer, minimize_calls):
        q = QAOA(PAPER)
        with pytest.raises(ValueError) as e:
            q.run(layer=layer, optimize_type="INTERP")
        assert str(e.value) == LAYER_MESSAGE
        assert q.layer is None and minimize_calls == []

    @pytest.mark.parametrize("optimize_type", ["Default", "INTERP", "", 1])
    def test_invalid_optimize_type(self, optimize_type, minimize_calls):
        q = QAOA(PAPER)
        with pytest.raises(ValueError) as e:
            q.run(layer=2, optimize_type=optimize_type)
        assert str(e.value) == OPTIMIZE_TYPE_MESSAGE
        assert q.layer is None and q.optimize_type == optimize_type

    def test_bool_layer_counts_as_one(self, minimize_calls):
        q = QAOA(PAPER)
        q.run(layer=True, initial_para=[0.1, 0.2])
        assert q.layer is True and list(minimize_calls[0][1]) == [0.1, 0.2]

    def test_errors_of_the_loss_come_at_the_first_evaluation(self):
        q = QAOA(PAPER)
        with pytest.raises(ValueError) as e:
            q.run(loss_type="CVaR", alpha=2, initial_para=[0.1, 0.2], optimizer="COBYLA")
        assert str(e.value) == "CVaR method needs parameter alpha to be a number between 0~1"
        assert q.circuit_iter == 1 and q.iter == 0

    def test_result_is_sorted_stably(self, minimize_calls):
        # gamma 0: the state stays uniform, so every probability ties and keeps the simulator's order
        probs, paras, loss = QAOA(PAPER).run(initial_para=[0.0, 0.3])
        assert list(probs) == ["000", "001", "010", "011", "100", "101", "110", "111"]
        assert loss == pytest.approx(np.mean([-1, -1, -1, 1, 2, 2, 2, 4]), abs=1e-12)


class TestInitialParameters:
    @pytest.mark.parametrize(
        "given, layer, random_sizes",
        [
            ([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], 2, []),
            ([1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0], 3, []),
            ([1.0, 2.0, 3.0, 4.0, 5.0], 2, []),
            ([1.0, 2.0], 3, [2, 2]),
            ([1.0, 2.0, 3.0, 4.0], 3, [1, 1]),
        ],
    )
    def test_start_for_fewer_equal_and_more_layers(self, given, layer, random_sizes):
        pl = len(given) // 2
        np.random.seed(11)
        draws = [np.random.random(n) * np.pi for n in random_sizes]
        if pl >= layer:
            expected = given[:layer] + given[pl:pl + layer]
        else:
            expected = [*given[:pl], *draws[0], *given[pl:], *draws[1]]
        np.random.seed(11)
        q = QAOA(PAPER)
        q.optimize_type = "default"
        start, start_layer = q._check_layer_and_generate_initial_para(layer, given)
        assert list(start) == expected and start_layer is None and q.layer == layer
        assert all(0 <= v < np.pi for d in draws for v in d)

    def test_equal_layers_slice_the_given_sequence(self):
        q = QAOA(PAPER)
        q.optimize_type = "default"
        start, _ = q._check_layer_and_generate_initial_para(1, (0.1, 0.2, 0.3))
        assert start == (0.1, 0.2)

    def test_unknown_optimize_type_returns_none(self):
        q = QAOA(PAPER)
        q.optimize_type = "other"
        assert q._check_layer_and_generate_initial_para(2, [0.1, 0.2]) is None
        assert q.layer is None

    @pytest.mark.parametrize("given", [[0.1], [0.1, 0.2, 0.3], [1, 2, 3, 4, 5]])
    def test_odd_start_for_more_layers_is_refused(self, given, minimize_calls):
        state = np.random.get_state()[1].copy()
        q = QAOA(PAPER)
        with pytest.raises(ValueError) as e:
            q.run(layer=4, initial_para=given)
        assert str(e.value) == (
            "initial parameters must hold an even number of values (gammas then betas), got " + str(len(given)))
        np.testing.assert_array_equal(np.random.get_state()[1], state)
        assert minimize_calls == [] and q.circuit_iter == 0


class TestBounds:
    @pytest.mark.parametrize(
        "gamma_bounds, beta_bounds, expected",
        [
            (None, None, [INF] * 6),
            ([(0, 1)], None, [(0, 1)] * 3 + [INF] * 3),
            ([(0, 1), (1, 2), (2, 3), (3, 4)], [(5, 6)], [(0, 1), (1, 2), (2, 3)] + [(5, 6)] * 3),
            ([(0, 1), (1, 2), (2, 3)], [(9, 1)], [(0, 1), (1, 2), (2, 3)] + [(9, 1)] * 3),
        ],
    )
    def test_bounds_reaching_the_minimiser(self, gamma_bounds, beta_bounds, expected, minimize_calls):
        QAOA(PAPER).run(layer=3, gamma_bounds=gamma_bounds, beta_bounds=beta_bounds)
        assert minimize_calls[0][2]["bounds"] == expected

    @pytest.mark.parametrize("gamma_bounds, beta_bounds", [([(0, 1), (1, 2)], None), ([], None), (None, [])])
    def test_short_bounds(self, gamma_bounds, beta_bounds):
        with pytest.raises(ValueError) as e:
            QAOA(PAPER)._check_bounds([0.0] * 6, gamma_bounds, beta_bounds)
        assert str(e.value) == BOUNDS_MESSAGE

    def test_exact_length_is_the_argument_itself(self):
        bounds = [(0, 1), (2, 3)]
        gamma, beta = QAOA(PAPER)._check_bounds([0.0] * 4, bounds, None)
        assert gamma is bounds and beta == [INF, INF]


class TestParameterInterpolate:
    def test_two_layers_to_three(self):
        np.testing.assert_allclose(parameter_interpolate([0.1, 0.2, 0.2, 0.1]),
                                   [0.1, 0.15, 0.25, 0.2, 0.15, 0.05], rtol=0, atol=1e-15)

    def test_one_layer_prints_a_warning(self, capsys):
        result = parameter_interpolate(np.array([0.6, 0.8]))
        assert capsys.readouterr().out == "warning of one-element interpolation\n"
        assert isinstance(result, np.ndarray) and list(result) == [0.6, 0.3, 0.4, 0.8]

    def test_three_layers_follow_the_interpolating_polynomial(self):
        gammas, betas = [0.3, -0.2, 0.5], [1.0, 0.1, 0.4]
        old = np.cos(np.pi * np.arange(3) / 3)
        new = np.cos(np.pi * np.arange(4) / 4)
        expected = np.append(np.polyval(np.polyfit(old, gammas, 2), new), np.polyval(np.polyfit(old, betas, 2), new))
        np.testing.assert_allclose(parameter_interpolate(gammas + betas), expected, atol=1e-12)

    @pytest.mark.parametrize(
        "pm, message",
        [
            ([], "parameter_interpolate needs at least one gamma and one beta, got 0 values"),
            ([0.5], "parameter_interpolate needs at least one gamma and one beta, got 1 values"),
            ([0.1, 0.2, 0.3, 0.4, 0.5], "parameter_interpolate needs as many betas as gammas, got 5 values"),
        ],
    )
    def test_unusable_vectors(self, pm, message):
        with pytest.raises(ValueError) as e:
            parameter_interpolate(pm)
        assert str(e.value) == message


class TestInterp:
    def test_layer_by_layer(self, minimize_calls, capsys):
        q = QAOA(PAPER)
        probs, paras, _ = q.run(layer=3, initial_para=[0.4, 0.2], optimize_type="interp",
                                gamma_bounds=[(0, 1), (0, 2), (0, 3)])
        assert [len(start) for _, start, _ in minimize_calls] == [2, 4, 6]
        assert [kw["bounds"] for _, _, kw in minimize_calls] == [
            [(0, 1), INF], [(0, 1), (0, 2), INF, INF], [(0, 1), (0, 2), (0, 3), INF, INF, INF]]
        np.testing.assert_allclose(minimize_calls[1][1], [0.4, 0.2, 0.1, 0.2])
        np.testing.assert_allclose(minimize_calls[2][1], parameter_interpolate(np.array([0.4, 0.2, 0.1, 0.2])))
        assert capsys.readouterr().out == "warning of one-element interpolation\n"
        assert len(paras) == 6 and q.layer == 3

    @pytest.mark.parametrize(
        "initial_para, layer, message",
        [
            (None, 2, "Interpolation method requires initial parameters."),
            ([0.1, 0.2, 0.3, 0.4], 2, "Interpolation method initial parameter size should less than final layer."),
            ([0.1], 2, "start layer number should be a positive integer and less than final layer"),
        ],
    )
    def test_refused_starts(self, initial_para, layer, message, minimize_calls):
        q = QAOA(PAPER)
        with pytest.raises(ValueError) as e:
            q.run(layer=layer, initial_para=initial_para, optimize_type="interp")
        assert str(e.value) == message
        assert minimize_calls == []
        # the layer is set before the size test, not before the missing-parameters test
        assert q.layer == (None if initial_para is None else 2)

    @pytest.mark.parametrize(
        "start_layer, message",
        [
            (1.0, "start layer number should be a positive integer"),
            (np.int64(1), "start layer number should be a positive integer"),
            (0, "start layer number should be a positive integer and less than final layer"),
            (3, "start layer number should be a positive integer and less than final layer"),
        ],
    )
    def test_start_layer_checks(self, start_layer, message):
        q = QAOA(PAPER)
        q.layer = 2
        with pytest.raises(ValueError) as e:
            q._optimize_qaoa_parameter_interp([0.1, 0.2], start_layer)
        assert str(e.value) == message

    def test_each_layer_looks_the_default_strategy_up(self, minimize_calls, capsys):
        q = QAOA(PAPER)
        original = q._optimize_qaoa_parameter_default
        later = []

        def first(*args, **kwargs):
            q._optimize_qaoa_parameter_default = lambda para, *bounds: later.append(len(para)) or np.array(para)
            return original(*args, **kwargs)

        q._optimize_qaoa_parameter_default = first
        q.run(layer=3, initial_para=[0.4, 0.2], optimize_type="interp")
        assert len(minimize_calls) == 1 and later == [4, 6]

    def test_start_at_the_final_layer_optimises_once(self, minimize_calls):
        q = QAOA(PAPER)
        q.layer = 2
        np.random.seed(4)
        expected = np.random.random(4)
        np.random.seed(4)
        q._optimize_qaoa_parameter_interp(None, 2)
        np.testing.assert_array_equal(minimize_calls[0][1], expected)


def ring_with_chords():
    return [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 0), (0, 3), (1, 4)]


class TestEndToEnd:
    @pytest.mark.parametrize("as_operator", [False, True])
    def test_maxcut_of_six_nodes(self, as_operator):
        edges = ring_with_chords()
        problem = maxcut_sympy(6, edges)
        if as_operator:
            problem = qaoa.problem_to_z_operator(problem)
        np.random.seed(2)
        q = QAOA(problem)
        probs, paras, loss = q.run(layer=2)
        energies = diagonal(z_terms(qaoa.problem_to_z_operator(maxcut_sympy(6, edges))), 6)
        # uniform sampling gives the mean energy, -4 here; the optimum is -8
        assert loss < np.mean(energies) - 2.0
        best, _ = best_cuts(6, edges)
        assert set(list(probs)[:5]) & best
        assert len(paras) == 4 and q.iter > 10

    def test_spsa_and_cvar(self):
        edges = ring_with_chords()
        np.random.seed(1)
        q = QAOA(maxcut_sympy(6, edges))
        probs, paras, loss = q.run(layer=1, loss_type="CVaR", alpha=0.3, optimizer="SPSA",
                                   optimizer_option={"maxiter": 100, "a": 0.2, "c": 0.2})
        energies = diagonal(z_terms(q.operator), 6)
        # the mass 0.3 of the most probable outcomes sits on the two best cuts (energy -8)
        assert loss < 0.3 * np.mean(energies) - 1.0
        best, _ = best_cuts(6, edges)
        assert set(list(probs)[:2]) == best
        assert len(paras) == 2


# ---- long calls stop on Ctrl-C -----------------------------------------------------------------------

# An operator problem: every step of these calls is C++ (no Python code between them), so
# only the module's own loops can see Ctrl-C. `endless` is a distribution, and `no_end` an
# operator, whose items or terms never run out.
SIGINT_SETUP = """
import itertools, types
import numpy as np
from pytarnix3.hamiltonian import PauliOperator
from vorededo_zaz.QAOA.qaoa import QAOA, pauli_z_operator_to_circuit
operator = PauliOperator({"Z0": 1.0, "Z1": -0.5, "Z0 Z1": 0.75})
q = QAOA(operator)
q.layer, q.shots, q.loss_type, q.temperature = 1, -1, "default", 0.5
endless = types.SimpleNamespace(items=lambda: itertools.repeat(("01", 0.25)))
no_end = types.SimpleNamespace(terms=lambda: itertools.repeat(operator.terms()[1]))
"""


@pytest.mark.parametrize("call, after, printed", [
    ("q.run(optimizer='SPSA', optimizer_option={'maxiter': 2**70})",
     "np.random.seed(0)\nprint(len(q.run(optimizer='SPSA', optimizer_option={'maxiter': 3})[0]), q.layer)", "4 1\n"),
    ("q.layer = 2**62\nq.run_qaoa_circuit(range(2**62), range(2**62))",
     "q.layer = 1\nprint(len(q.run_qaoa_circuit([0.0], [0.0])), q.circuit_iter)", "4 1\n"),
    ("q._loss_function_default(endless)", "print(q._loss_function_default({'01': 1.0}), q.energy_dict)",
     "-2.25 {'01': -2.25}\n"),
    ("q._loss_function_Gibbs(endless)", "print(q._loss_function_default({'01': 1.0}))", "-2.25\n"),
    ("pauli_z_operator_to_circuit(no_end, [0, 1])", "print(len(pauli_z_operator_to_circuit(operator, [0, 1])[0]))",
     "7\n"),
    ("q.problem = no_end\nq.calculate_energy([1, 0])", "q.problem = operator\nprint(q.calculate_energy([1, 0]))",
     "-2.25\n"),
], ids=["SPSA run", "layered circuit", "default loss", "Gibbs loss", "phase separator", "operator energy"])
def test_long_calls_stop_on_sigint(call, after, printed):
    assert stops_on_sigint(SIGINT_SETUP, call, after, delay=0.3) == printed


OPTIONS_EMPTIED_BY_A_KEY_WHILE_PASSED_ON = """
import gc
import sympy as sp
from vorededo_zaz.QAOA.qaoa import QAOA
x = sp.symbols("x0:2")
class EmptiesItsDicts(str):
    armed = False
    def __hash__(self):
        if EmptiesItsDicts.armed:
            EmptiesItsDicts.armed = False
            for o in gc.get_objects():
                if type(o) is dict and any(k is self for k in list(o)):
                    o.clear()
        return str.__hash__(self)
q = QAOA(x[0] + x[1] - 2 * x[0] * x[1])
options = {EmptiesItsDicts("options"): {"maxiter": 1}}
EmptiesItsDicts.armed = True
try:
    q.run(layer=1, optimizer="COBYLA", optimizer_option=options)
except RuntimeError as e:
    print(f"RuntimeError: {e}")
"""
