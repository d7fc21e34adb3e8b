"""Outcome energies, their cache and the default, CVaR and Gibbs losses."""
import numpy as np
import pytest
import sympy as sp

from pytarnix3.hamiltonian import PauliOperator
from child_interpreter import run_script
from interruption import reenters_during
from qaoa_reference import diagonal, qaoa_probabilities, z_terms
from vorededo_zaz.QAOA.qaoa import QAOA, p_1

x0, x1, x2 = sp.symbols("x0 x1 x2")
PAPER = 2 * x0 * x1 + 3 * x2 - 1
TWO_VARS = x0 + 2 * x1  # "01" -> 1, "10" -> 2, "00" -> 0, "11" -> 3

CVAR_MESSAGE = "CVaR method needs parameter alpha to be a number between 0~1"
GIBBS_MESSAGE = "Gibbs free energy method needs parameter temperature to be a number between 0~1"


def paper_operator():
    return 2 * p_1(0) * p_1(1) + 3 * p_1(2) - PauliOperator({"I": 1})


class CountingQAOA(QAOA):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.calls = []

    def calculate_energy(self, x):
        self.calls.append(list(x))
        return super().calculate_energy(x)


class TestCalculateEnergy:
    @pytest.mark.parametrize(
        "problem, bits, expected, kind",
        [
            (PAPER, [1, 0, 0], -1, int),
            (PAPER, [0, 1, 1], 2, int),
            (PAPER, (1, 1, 1), 4, int),
            (PAPER, np.array([1, 1, 0]), 1, None),
            (sp.Rational(1, 2) * x0 + 0.25 * x1, [1, 1], 0.75, float),
            (x0 + sp.I * x1, [1, 1], 1.0, float),
            (paper_operator(), [1, 0, 0], -1.0, float),
            (paper_operator(), [1, 1, 1], 4.0, float),
        ],
    )
    def test_energy_of_an_assignment(self, problem, bits, expected, kind):
        energy = QAOA(problem).calculate_energy(bits)
        assert energy == expected
        if kind is not None:
            assert type(energy) is kind

    def test_replaced_problem_keeps_the_numbering_of_its_variables(self):
        y0, y1 = sp.symbols("y0 y1")
        q = QAOA(x0 * (x1 + 1) - x0 * x1 - x0 + x2)
        q.problem = 5 * x2 + x0  # among the variables given: x0, x1, x2 keep indices 0, 1, 2
        assert q.calculate_energy([1, 0, 0]) == 1 and q.calculate_energy([0, 0, 1]) == 5
        q.problem = y0 + 2 * y1  # other symbols: numbered by their own names
        assert q.calculate_energy([0, 1]) == 2

    def test_operator_energy_ignores_non_z_factors(self):
        q = QAOA(PauliOperator({"Z0": 1.0}))
        q.problem = PauliOperator({"Z0": 1.0, "X1": 5.0, "X0 Z1": 2.0})
        assert q.calculate_energy([1, 1]) == -1.0 + 5.0 - 2.0

    def test_symbolic_assignment_of_the_wrong_length(self):
        q = QAOA(PAPER)
        with pytest.raises(IndexError):
            q.calculate_energy([0, 1, 1, 0])
        with pytest.raises(TypeError):
            q.calculate_energy([0, 1])

    def test_operator_assignment_too_short(self):
        with pytest.raises(IndexError):
            QAOA(paper_operator()).calculate_energy([0, 1])

    @staticmethod
    def random_operator():
        rng = np.random.default_rng(5)
        terms = {"I": rng.normal()}
        for k in range(6):
            terms[f"Z{k}"] = rng.normal()
            terms[f"Z{k} Z{(k + 2) % 6}"] = rng.normal()
        return PauliOperator(terms)

    @staticmethod
    def random_polynomial():
        rng = np.random.default_rng(6)
        x = sp.symbols("x0:6")
        return sum(rng.normal() * x[k] * x[(k + 1) % 6] + rng.normal() * x[k] for k in range(6)) + sp.sqrt(2)

    @pytest.mark.parametrize("make_problem", ["random_operator", "random_polynomial"])
    def test_loss_energies_equal_calculate_energy(self, make_problem):
        """The loss fills the cache with exactly what calculate_energy returns, key by key."""
        q = QAOA(getattr(self, make_problem)())
        q.layer, q.shots, q.loss_type = 1, -1, "default"
        q._loss_function(np.array([0.3, 0.7]))
        assert len(q.energy_dict) == 64
        for key, energy in q.energy_dict.items():
            expected = q.calculate_energy([int(c) for c in reversed(key)])
            assert energy == expected and type(energy) is type(expected)


def loss_object(problem, **attributes):
    q = CountingQAOA(problem)
    for name, value in attributes.items():
        setattr(q, name, value)
    return q


class TestDefaultLoss:
    def test_key_is_read_right_to_left(self):
        q = loss_object(TWO_VARS)
        assert q._loss_function_default({"01": 0.25, "10": 0.75}) == 1.75
        assert q.energy_dict == {"01": 1, "10": 2}
        assert q.calls == [[1, 0], [0, 1]]

    def test_cached_energies_are_not_computed_again(self):
        q = loss_object(TWO_VARS)
        q.energy_dict["01"] = 100
        assert q._loss_function_default({"01": 0.5, "11": 0.5}) == 51.5
        assert q._loss_function_default({"11": 1.0}) == 3.0
        assert q.calls == [[1, 1]]

    @pytest.mark.parametrize("problem", [PAPER, paper_operator()])
    def test_expectation_over_the_exact_state(self, problem):
        q = loss_object(problem, layer=2, shots=-1, loss_type="default")
        paras = np.array([0.3, -0.8, 1.1, 0.4])
        loss = q._loss_function(paras)
        probs = qaoa_probabilities(z_terms(paper_operator()), 3, paras[:2], paras[2:])
        energies = diagonal(z_terms(paper_operator()), 3)
        assert loss == pytest.approx(sum(p * e for p, e in zip(probs.values(), energies)), abs=1e-10)
        assert type(loss) is float
        assert q.iter == 1 and q.circuit_iter == 1


def expectation(probs, energy_dict):
    """The default loss as the interpreter computes it."""
    lost = 0.0
    for key, p in probs.items():
        lost += p * energy_dict[key]
    return lost


class Key(str):
    """An outcome key that is not an exact str."""


class TestEnergiesFollowTheDict:
    """Evaluations read energy_dict as it is now, whoever changed it since."""

    @pytest.mark.parametrize(
        "change, new_calls",
        [
            (lambda d: d.__setitem__("000", 100.0), 0),
            (lambda d: d.update({"101": -7}), 0),
            (lambda d: d.__setitem__("110", np.float64(0.5)), 0),
            (lambda d: d.pop("011"), 1),
            (lambda d: d.popitem(), 1),
            (lambda d: d.clear(), 8),
            # the same keys in another order, with other values
            (lambda d: [d.update({k: d.pop(k) + 1}) for k in list(d)[::2]], 0),
            (lambda d: d.update({Key("010"): d.pop("010") - 3}), 0),
        ],
    )
    @pytest.mark.parametrize("factory", [QAOA, CountingQAOA])
    def test_change_between_evaluations(self, factory, change, new_calls):
        q = factory(paper_operator())
        q.layer, q.shots, q.loss_type = 1, -1, "default"
        paras = np.array([0.3, 0.2])
        q._loss_function(paras)
        calls_before = len(getattr(q, "calls", []))
        change(q.energy_dict)
        loss = q._loss_function(paras)
        probs = q.run_qaoa_circuit(paras[:1], paras[1:])
        assert loss == expectation(probs, q.energy_dict) and type(loss) is type(expectation(probs, q.energy_dict))
        if factory is CountingQAOA:
            assert len(q.calls) - calls_before == new_calls

    def test_dict_subclass_is_read_through_its_methods(self):
        class Doubling(dict):
            def __getitem__(self, key):
                return 2 * super().__getitem__(key)

        q = QAOA(PAPER)
        q.layer, q.shots, q.loss_type = 1, -1, "default"
        q.energy_dict = Doubling()
        paras = np.array([0.3, 0.2])
        loss = q._loss_function(paras)
        probs = q.run_qaoa_circuit(paras[:1], paras[1:])
        assert len(q.energy_dict) == 8
        assert loss == expectation(probs, q.energy_dict) == 2 * expectation(probs, dict(q.energy_dict))

    def test_new_dict(self):
        q = QAOA(PAPER)
        q.layer, q.shots, q.loss_type = 1, -1, "default"
        q._loss_function(np.array([0.3, 0.2]))
        q.energy_dict = {k: 1.5 for k in q.energy_dict}
        assert q._loss_function(np.array([0.3, 0.2])) == pytest.approx(1.5, abs=1e-12)


class TestCvarLoss:
    DISTRIBUTION = {"00": 0.1, "01": 0.3, "10": 0.6}

    @pytest.mark.parametrize(
        "alpha, expected",
        [
            (0.5, 1.0),  # the most probable outcome (energy 2) fills the whole mass
            (0.75, 2 * 0.6 + 1 * 0.15),
            (0, 0.0),
            (True, 2 * 0.6 + 1 * 0.3 + 0 * 0.1),
            (1, 2 * 0.6 + 1 * 0.3 + 0 * 0.1),
            (np.float64(0.5), 1.0),
        ],
    )
    def test_sum_over_the_most_probable_outcomes(self, alpha, expected):
        q = loss_object(TWO_VARS, alpha=alpha)
        assert q._loss_function_cvar(dict(self.DISTRIBUTION)) == pytest.approx(expected, abs=1e-15)
        # every outcome's energy is cached, in order of falling probability
        assert list(q.energy_dict) == ["10", "01", "00"]

    def test_alpha_one_equals_the_default_loss(self):
        q = loss_object(PAPER, alpha=1)
        probs = qaoa_probabilities(z_terms(paper_operator()), 3, [0.4], [0.2])
        assert q._loss_function_cvar(probs) == pytest.approx(q._loss_function_default(probs), abs=1e-12)

    def test_equal_probabilities_keep_their_order(self):
        q = loss_object(TWO_VARS, alpha=0.5)
        # "11" (energy 3) and "00" (energy 0) tie; the first listed fills the mass
        assert q._loss_function_cvar({"11": 0.5, "00": 0.5}) == 1.5
        assert loss_object(TWO_VARS, alpha=0.5)._loss_function_cvar({"00": 0.5, "11": 0.5}) == 0.0

    @pytest.mark.parametrize("alpha", [1.5, -0.1, "0.5", np.int64(1), None, 1 + 0j])
    def test_invalid_alpha(self, alpha):
        q = loss_object(TWO_VARS, alpha=alpha)
        with pytest.raises(ValueError) as e:
            q._loss_function_cvar(dict(self.DISTRIBUTION))
        assert str(e.value) == CVAR_MESSAGE
        assert q.calls == []


# `sorted` as the module looks it up at each call, wrapped: its result is whatever the wrapper
# returns, walked as a `for` walks it.
SORTED_SETUP = """
import builtins
import sympy as sp
from vorededo_zaz.QAOA.qaoa import QAOA
original, kept = builtins.sorted, []
def keeping(*args, **kwargs):
    kept.append(original(*args, **kwargs))
    return kept[-1]
class Emptying(float):
    # A frequency whose addition empties the sorted list that the loss is walking.
    def __radd__(self, other):
        kept[-1].clear()
        return other + float(self)
x0, x1 = sp.symbols("x0 x1")
q = QAOA(x0 + 2 * x1)
q.alpha = 0.75
q.energy_dict = {"00": 0, "01": 1, "10": 2}  # known: no energy is computed (sympy sorts too)
"""


@pytest.mark.parametrize("wrapper, hits, expected", [
    ("lambda *args, **kwargs: tuple(original(*args, **kwargs))", "float", "1.35"),  # as for the list
    # The list empties while its first outcome is added: a `for` over it stops there.
    ("keeping", "Emptying", "1.2"),
], ids=["sorted returns a tuple", "a frequency empties the sorted list"])
def test_cvar_walks_what_sorted_returns_as_a_for_loop_does(wrapper, hits, expected):
    returncode, out, err = run_script(SORTED_SETUP, f"""
        builtins.sorted = {wrapper}
        print(q._loss_function_cvar({{"00": {hits}(0.1), "01": {hits}(0.3), "10": {hits}(0.6)}}))
    """)
    assert (returncode, out, err) == (0, expected + "\n", "")


class Growing(float):
    """A frequency whose product adds an outcome to the distribution it belongs to."""

    def __mul__(self, other):
        self.distribution["11"] = 1000.0
        return float(self) * other

    __rmul__ = __mul__


@pytest.mark.parametrize("loss", ["_loss_function_default", "_loss_function_Gibbs"])
@pytest.mark.parametrize("problem", [TWO_VARS, PauliOperator({"Z0": 1.0, "Z1": 2.0})], ids=["sympy", "operator"])
def test_a_distribution_that_grows_while_a_loss_reads_it_raises_as_a_python_loop_does(problem, loss):
    distribution = {"01": Growing(0.5), "10": 0.5}
    distribution["01"].distribution = distribution
    q = QAOA(problem)
    q.temperature = 0.5
    with pytest.raises(RuntimeError) as e:
        getattr(q, loss)(distribution)
    assert str(e.value) == "dictionary changed size during iteration"


class TestGibbsLoss:
    @pytest.mark.parametrize("temperature", [1, 0.5, np.float64(0.25), True])
    def test_free_energy(self, temperature):
        q = loss_object(TWO_VARS, temperature=temperature)
        dist = {"00": 0.1, "01": 0.3, "10": 0.6}
        expected = -np.log(sum(p * np.exp(-e / float(temperature)) for p, e in zip(dist.values(), [0, 1, 2])))
        loss = q._loss_function_Gibbs(dist)
        assert loss == pytest.approx(expected, rel=1e-14)
        assert isinstance(loss, np.floating)

    @pytest.mark.parametrize("temperature", [0, 0.0, 1.5, -0.5, "1", np.int64(1), None])
    def test_invalid_temperature(self, temperature):
        q = loss_object(TWO_VARS, temperature=temperature)
        with pytest.raises(ValueError) as e:
            q._loss_function_Gibbs({"01": 1.0})
        assert str(e.value) == GIBBS_MESSAGE
        assert q.calls == []


class TestLossFunction:
    @pytest.mark.parametrize("loss_type", ["cvar", "DEFAULT", None])
    def test_unknown_loss_type_after_one_run(self, loss_type):
        q = loss_object(PAPER, layer=1, shots=-1, loss_type=loss_type)
        with pytest.raises(ValueError) as e:
            q._loss_function(np.array([0.1, 0.2]))
        assert str(e.value) == "wrong loss types, only support default, CVaR, Gibbs"
        assert (q.iter, q.circuit_iter) == (0, 1)

    def test_parameters_split_at_the_layer(self):
        q = loss_object(PAPER, layer=2, shots=-1, loss_type="default")
        seen = []
        q.run_qaoa_circuit = lambda g, b, s: seen.append((list(g), list(b), s)) or {"000": 1.0}
        assert q._loss_function(np.array([1.0, 2.0, 3.0, 4.0, 5.0])) == -1
        assert seen == [([1.0, 2.0], [3.0, 4.0, 5.0], -1)]

    @pytest.mark.parametrize("loss_type, option", [("default", {}), ("CVaR", {"alpha": 0.3}), ("Gibbs", {"temperature": 0.7})])
    def test_cache_survives_evaluations_and_loss_types(self, loss_type, option):
        q = loss_object(PAPER, layer=1, shots=-1, loss_type="default", alpha=1, temperature=1)
        q._loss_function(np.array([0.1, 0.2]))
        assert len(q.calls) == 8
        q.loss_type = loss_type
        for name, value in option.items():
            setattr(q, name, value)
        q._loss_function(np.array([0.5, 0.6]))
        assert len(q.calls) == 8 and q.iter == 2


REENTRY_SETUP = """
import numpy as np
from pytarnix3.hamiltonian import PauliOperator
from vorededo_zaz.QAOA.qaoa import QAOA

def problem(n):
    rng = np.random.default_rng(n)
    return PauliOperator({f"Z{k} Z{(k + 1) % n}": rng.normal() for k in range(n)})

def evaluator(n):
    q = QAOA(problem(n))
    q.layer, q.shots, q.loss_type = 1, -1, "default"
    return q

# Two objects share one energy_dict, each with its own width: a loss of one makes the dict's
# table for its width, which reads every entry (the many other entries make that the longest
# part of an evaluation, and the first to look at signals: 2^9 outcomes are too few).
evaluated, other = evaluator(9), evaluator(10)
other.energy_dict = shared = evaluated.energy_dict
paras = np.array([0.4, 0.9])
evaluated._loss_function(paras), other._loss_function(paras)
shared.update((f"other {i}", 1.0) for i in range(300_000))
first = "0" * 9  # read first: its entry is the dict's first

def change_and_evaluate():
    shared[first] = 5.0 if shared[first] != 5.0 else -5.0
    return other._loss_function(paras)
"""


def test_a_table_read_while_a_handler_changes_the_dict_and_reads_it_again_is_dropped():
    # Each outer evaluation makes the table of width 9 where the handler made the one of
    # width 10; the handler changes the first entry meanwhile and makes its table again. The
    # table that the interrupted evaluation leaves is what the next one reads.
    reenters_during(
        REENTRY_SETUP, call="evaluated._loss_function", args="(paras,)", reentry="change_and_evaluate()",
        check="expected = 0.0\n"
              "for key, p in evaluated.run_qaoa_circuit(paras[:1], paras[1:]).items():\n"
              "    expected += p * shared[key]\n"
              "assert evaluated._loss_function(paras) == expected", times=1)


# A distribution whose entries run Python code while a loss reads them: a key whose hash does
# (which the energy lookup computes), or a division by a temperature that does (between the
# read of an entry and the product with its frequency). The handler runs there and refills
# the dict with new keys and frequencies, freeing those of the entry being read. The energies
# are known before (an energy computed meanwhile would keep its key alive in energy_dict).
REFILL_SETUP = """
from pytarnix3.hamiltonian import PauliOperator
from vorededo_zaz.QAOA.qaoa import QAOA
class Key(str):
    def __hash__(self):
        return str.__hash__(self)
class Hits(float):
    pass
class Temperature(float):
    def __rtruediv__(self, other):
        return float(other) / float(self)
def refill(d, key, hits):
    entries = [(key(format(i, "011b")), hits(2 ** -11)) for i in range(2 ** 11)]
    d.clear()
    d.update(entries)
    return len(d)
q = QAOA(PauliOperator({"Z0": 1.0, "Z1 Z3": -0.5}))
q.temperature = Temperature(0.5)
distribution = {}
"""


@pytest.mark.parametrize("loss, entry", [("_loss_function_default", "Key, float"), ("_loss_function_Gibbs", "str, Hits")],
                         ids=["default loss, keys with a hash", "Gibbs loss, temperature with a division"])
def test_a_distribution_that_a_handler_refills_while_a_loss_reads_it(monkeypatch, loss, entry):
    # Freed memory is overwritten in the child, so that reading it crashes there.
    monkeypatch.setenv("PYTHONMALLOC", "debug")
    known_energies = f"refill(distribution, {entry})\nq.{loss}(distribution)\nrefill(distribution, {entry})\n"
    reenters_during(REFILL_SETUP + known_energies, f"q.{loss}", "(distribution,)", f"refill(distribution, {entry})",
                    check=f"assert outer == [q.{loss}(distribution)] * 2")
