"""Grover adaptive search of vorededo_zaz.Grover.tarlisk: the calling contract of its
callables, the search cycles with their rotation counts and printed lines, the stop rules
and the result, on searches whose outcomes are forced and on real searches checked by brute
force."""
import fractions
import itertools
import types

import numpy as np
import pytest

from grover_reference import basis_preparation, circuit_of, same_gates
from interruption import stops_on_sigint
from pytarnix3.core import CPUQVM, H, QCircuit, Z, set_random_seed
from vorededo_zaz.Grover import tarlisk
from vorededo_zaz.Grover.tarlisk import Grover, GroverAdaptiveSearch, mark_data_reflection


def worked_f(key):
    """f = x0*x1 + x0 - x1, with x0 the key's last character."""
    x1, x0 = int(key[0]), int(key[1])
    return x0 * x1 + x0 - x1


class Forced:
    """Callables whose searches measure scheduled keys: the state preparation puts the index
    qubits in the key's basis state, which every Grover iteration (an empty oracle, the
    inverse preparation, the zero reflection, the preparation) keeps up to a sign. Every call
    is logged."""

    def __init__(self, keys, value, n_value=1):
        self.keys = iter(keys)
        self.value = value
        self.n_value = n_value
        self.log = []

    def n_value_function(self, current_min):
        self.log.append(("n_value", current_min))
        self.key = next(self.keys)
        return self.n_value

    def init_circuit(self, qlist, current_min):
        self.log.append(("init", qlist, current_min))
        return basis_preparation(self.key, qlist)

    def oracle_circuit(self, qlist, current_min):
        self.log.append(("oracle", qlist, current_min))
        return QCircuit()

    def value_function(self, key):
        self.log.append(("value", key))
        return self.value(key)

    def search(self, init_value, n_index, **run_options):
        gas = GroverAdaptiveSearch(init_value, n_index, init_circuit=self.init_circuit,
                                   oracle_circuit=self.oracle_circuit)
        result = gas.run(n_value_function=self.n_value_function, value_function=self.value_function, **run_options)
        return gas, result

    def calls(self, name):
        return [entry for entry in self.log if entry[0] == name]


def rotations_printed(out):
    return [int(line.split()[-2]) for line in out.splitlines() if line.startswith("======searching")]


def scale_sequence(n_index, searches):
    """The rotation scale m of each search of one cycle without improvement."""
    m, scales = 1, []
    for _ in range(searches):
        scales.append(m)
        m = min(m * 1.34, 2 ** (n_index / 2))
    return scales


# ---- construction and the two builder methods ------------------------------------------------

class TestObject:
    def test_attributes_in_order(self):
        init, oracle = object(), object()
        gas = GroverAdaptiveSearch(-2, 3, init, oracle)
        assert list(vars(gas).items()) == [("_current_min", -2), ("n_index", 3), ("n_value", None),
                                           ("init_circuit", init), ("oracle_circuit", oracle)]

    def test_nothing_is_validated(self):
        gas = GroverAdaptiveSearch(init_value="low", n_index=None)
        assert (gas._current_min, gas.n_index, gas.init_circuit, gas.oracle_circuit) == ("low", None, None, None)

    def test_default_preparation_is_hadamard_on_the_index_qubits(self):
        gas = GroverAdaptiveSearch(0, 2)
        assert same_gates(gas._init_circuit([0, 1, 2, 3]), circuit_of(H(0), H(1)))

    def test_default_oracle_is_one_z_gate_on_the_last_qubit(self):
        gate = GroverAdaptiveSearch(0, 2)._oracle_circuit([0, 1, 5])
        assert str(gate) == str(Z(5))

    def test_given_builders_get_the_list_and_the_current_minimum(self):
        seen, results = [], [QCircuit(), QCircuit()]

        def builder(qlist, current_min):
            seen.append((qlist, current_min))
            return results[len(seen) - 1]

        q = [0, 1, 2]
        gas = GroverAdaptiveSearch(7, 2, init_circuit=builder, oracle_circuit=builder)
        assert gas._init_circuit(q) is results[0] and gas._oracle_circuit(q) is results[1]
        assert seen == [(q, 7), (q, 7)] and seen[0][0] is q

    @pytest.mark.parametrize("bits, expected", [("101", -3.0), ("011", 3), ("1", -1.0), ("0", 0), ("1111", -1.0),
                                                ("0110", 6)])
    def test_bin_to_int_reads_twos_complement(self, bits, expected):
        for func in (GroverAdaptiveSearch._bin_to_int, GroverAdaptiveSearch(0, 1)._bin_to_int):
            result = func(bits)
            assert result == expected and type(result) is type(expected)

    def test_bin_to_int_refuses_what_int_refuses(self):
        with pytest.raises(ValueError) as e:
            GroverAdaptiveSearch._bin_to_int("")
        assert str(e.value) == "invalid literal for int() with base 2: ''"


# ---- one call of run ------------------------------------------------------------------------

class TestWorkedSearch:
    KEYS = ["00", "10", "10", "01", "11"]
    OUTPUT = (
        "======searching 1 ,rotation = 1 ======\n"
        "minimum Key Again:  00\n"
        "minimum Value No Change:  0\n"
        "======searching 2 ,rotation = 1 ======\n"
        "Current minimum Key:  10\n"
        "Current minimum Value:  -1\n"
        "======searching 1 ,rotation = 1 ======\n"
        "minimum Key Again:  10\n"
        "minimum Value No Change:  -1\n"
        "======searching 2 ,rotation = 1 ======\n"
        "======searching 3 ,rotation = 1 ======\n"
        "rotations:  5\n"
    )

    def test_printed_lines_and_result(self, capsys):
        forced = Forced(self.KEYS, worked_f)
        gas, result = forced.search(0, 2, continue_times=3, process_show=True)
        assert capsys.readouterr().out == self.OUTPUT
        assert result == ([[0, 1]], -1)
        assert (gas._current_min, gas.n_value) == (-1, 1)

    def test_silent_without_process_show(self, capsys):
        forced = Forced(self.KEYS, worked_f)
        assert forced.search(0, 2, continue_times=3)[1] == ([[0, 1]], -1)
        assert capsys.readouterr().out == ""

    def test_callables_per_search(self):
        forced = Forced(self.KEYS, worked_f)
        forced.search(0, 2, continue_times=3)
        names = [entry[0] for entry in forced.log]
        assert names == ["n_value", "init", "init", "oracle", "init", "value"] * 5
        mins = [0, 0, -1, -1, -1]
        assert [entry[1] for entry in forced.calls("n_value")] == mins
        assert [entry[2] for entry in forced.calls("init")] == [m for m in mins for _ in range(3)]
        assert [entry[1] for entry in forced.calls("value")] == self.KEYS
        for entry in forced.calls("init") + forced.calls("oracle"):
            assert entry[1] == [0, 1, 2]

    def test_callables_are_called_positionally(self):
        calls = []

        def n_value_function(*args, **kwargs):
            calls.append(("n_value", args, kwargs))
            return 0

        def value_function(*args, **kwargs):
            calls.append(("value", args, kwargs))
            return 1

        def init_circuit(*args, **kwargs):
            calls.append(("init", args, kwargs))
            return QCircuit()

        gas = GroverAdaptiveSearch(1, 1, init_circuit=init_circuit)
        gas.run(1, n_value_function, value_function)
        assert calls == [("n_value", (1,), {}), ("init", ([0], 1), {}), ("init", ([0], 1), {}),
                         ("init", ([0], 1), {}), ("value", ("0",), {})]


class TestStopRules:
    @pytest.mark.parametrize("continue_times", [0, -2, 1])
    def test_continue_times_of_one_or_less_stops_at_the_first_failure(self, continue_times):
        forced = Forced(["10", "10", "01"], worked_f)
        _, result = forced.search(0, 2, continue_times=continue_times)
        # the improvement is never followed by a stop test
        assert len(forced.calls("value")) == 2 and result == ([[0, 1]], -1)

    def test_every_outcome_seen_ends_the_call(self):
        forced = Forced(["00", "01", "10", "11", "11", "11"], {"00": 5, "01": 5, "10": 5, "11": 5}.get)
        assert forced.search(0, 2, continue_times=10)[1] == ([], 0)
        assert len(forced.calls("value")) == 4

    def test_stop_test_waits_for_a_search_without_improvement(self):
        values = {"00": 5, "01": 5, "10": 5, "11": -1}
        forced = Forced(["00", "01", "10", "11", "11", "00"], values.get)
        assert forced.search(0, 2, continue_times=10)[1] == ([[1, 1]], -1)
        assert len(forced.calls("value")) == 5

    def test_repeated_outcomes_count_once(self):
        forced = Forced(["00"] * 3 + ["01", "10", "11"], lambda key: 5)
        forced.search(0, 2, continue_times=10)
        assert len(forced.calls("value")) == 6


class TestResult:
    def test_ties_of_the_initial_value_join_the_result(self):
        forced = Forced(["000", "101", "000", "101", "111"], lambda key: 0 if key != "111" else 3)
        result = forced.search(0, 3, continue_times=3)[1]
        assert sorted(result[0]) == [[0, 0, 0], [1, 0, 1]] and result[1] == 0

    def test_keys_become_bit_lists_with_variable_zero_first(self):
        forced = Forced(["110", "110"], lambda key: -1)
        assert forced.search(0, 3, continue_times=1)[1] == ([[0, 1, 1]], -1)

    def test_no_outcome_at_the_initial_value_gives_an_empty_list(self):
        init = fractions.Fraction(-10)
        forced = Forced(["0", "1"], lambda key: 4)
        result = forced.search(init, 1, continue_times=5)[1]
        assert result == ([], init) and result[1] is init

    def test_minimum_is_the_object_of_the_value_function(self):
        best = fractions.Fraction(-1, 3)
        forced = Forced(["1", "0"], {"1": best, "0": 0}.get)
        gas, (indexes, minimum) = forced.search(0, 1, continue_times=1)
        assert minimum is best and gas._current_min is best and indexes == [[1]]

    def test_result_lists_follow_the_set_of_keys(self):
        keys = ["0011", "1100", "0101", "1010", "0110"]
        forced = Forced(keys, lambda key: 0)
        indexes = forced.search(0, 4, continue_times=5)[1][0]
        assert indexes == [[int(c) for c in reversed(key)] for key in set(keys)]

    def test_a_second_run_starts_from_the_minimum_found(self):
        forced = Forced(["01", "00", "11", "11"], {"01": 1, "00": 3, "11": -2}.get)
        gas, _ = forced.search(2, 2, continue_times=1)
        assert gas._current_min == 1
        gas.run(continue_times=1, n_value_function=forced.n_value_function, value_function=forced.value_function)
        assert [entry[1] for entry in forced.calls("n_value")] == [2, 1, 1, -2]
        assert gas._current_min == -2


class TestRotations:
    @pytest.mark.parametrize("n_index, expected", [
        (4, [1, 1, 1, 2, 3, 4, 4, 4]),
        (6, [1, 1, 1, 2, 3, 4, 5, 7, 8, 8]),
    ])
    def test_increase_mode(self, capsys, n_index, expected):
        forced = Forced(itertools.repeat("0" * n_index), lambda key: 1, n_value=0)
        forced.search(0, n_index, continue_times=len(expected), rotation_change="increase", process_show=True)
        assert rotations_printed(capsys.readouterr().out) == expected

    @pytest.mark.parametrize("n_index, searches", [(6, 10), (8, 14), (3, 6)])
    def test_random_mode_draws_from_numpy_with_the_float_scale(self, monkeypatch, capsys, n_index, searches):
        draws = []

        def randint(*args, **kwargs):
            draws.append((args, kwargs))
            return np.random.randint(*args, **kwargs)

        monkeypatch.setattr(tarlisk, "np", types.SimpleNamespace(random=types.SimpleNamespace(randint=randint)))
        np.random.seed(11)
        forced = Forced(itertools.repeat("0" * n_index), lambda key: 1, n_value=0)
        forced.search(0, n_index, continue_times=searches, process_show=True)

        scales = scale_sequence(n_index, searches)
        assert draws == [((), {"low": 1, "high": m}) for m in scales if m >= 2]
        assert all(type(kwargs["high"]) is float for _, kwargs in draws)
        np.random.seed(11)
        expected = [1 if m < 2 else np.random.randint(low=1, high=m) for m in scales]
        assert rotations_printed(capsys.readouterr().out) == expected
        if n_index <= 3:
            assert expected == [1] * searches

    def test_each_cycle_starts_again_at_one(self, capsys):
        values = {"0000": 1, "0001": 0, "0010": -1}
        keys = itertools.chain(["0000"] * 4, ["0001"], ["0000"] * 4, ["0010"], itertools.repeat("0000"))
        forced = Forced(keys, values.get, n_value=0)
        forced.search(2, 4, continue_times=5, rotation_change="increase", process_show=True)
        printed = rotations_printed(capsys.readouterr().out)
        assert printed == [1] + [1, 1, 1, 2] + [1, 1, 1, 2, 3] + [1, 1, 1, 2, 3]


# ---- failures ---------------------------------------------------------------------------------

class TestFailures:
    @pytest.mark.parametrize("value, got", [(None, "NoneType"), (True, "bool"), (3.0, "float")])
    def test_continue_times_must_be_exactly_an_int(self, value, got):
        forced = Forced(["0"], lambda key: 0)
        with pytest.raises(TypeError) as e:
            forced.search(0, 1, continue_times=value)
        assert str(e.value) == f"Argument 'continue_times' has incorrect type (expected int, got {got})"
        assert forced.log == []

    def test_missing_width_function(self):
        with pytest.raises(TypeError) as e:
            GroverAdaptiveSearch(0, 1).run(value_function=len)
        assert str(e.value) == "'NoneType' object is not callable"

    def test_missing_value_function_fails_after_the_simulation(self):
        forced = Forced(["1"], lambda key: 0)
        gas = GroverAdaptiveSearch(0, 1, init_circuit=forced.init_circuit)
        with pytest.raises(TypeError) as e:
            gas.run(n_value_function=forced.n_value_function)
        assert str(e.value) == "'NoneType' object is not callable"
        assert [entry[0] for entry in forced.log] == ["n_value", "init", "init", "init"]

    def test_unknown_rotation_mode(self, capsys):
        forced = Forced(["0"], lambda key: -5, n_value=2)
        gas = GroverAdaptiveSearch(0, 1, init_circuit=forced.init_circuit)
        with pytest.raises(NameError) as e:
            gas.run(n_value_function=forced.n_value_function, value_function=forced.value_function,
                    rotation_change="Random", process_show=True)
        assert str(e.value) == "Method not recognized" and e.value.name is None
        assert (gas.n_value, gas._current_min) == (2, 0)
        assert [entry[0] for entry in forced.log] == ["n_value"]
        assert capsys.readouterr().out == ""

    def test_errors_of_callables_pass_through_and_the_minimum_stays(self):
        error = ArithmeticError("no value")

        def value(key):
            if key == "00":
                raise error
            return -3

        forced = Forced(["11", "00"], value)
        with pytest.raises(ArithmeticError) as e:
            forced.search(0, 2)
        assert e.value is error
        assert forced.calls("n_value")[-1] == ("n_value", -3)


# ---- collaborators found at call time ----------------------------------------------------------

class TestCollaborators:
    def test_one_machine_per_call_running_one_shot(self, monkeypatch):
        machines = []

        class Machine(CPUQVM):
            def __init__(self):
                super().__init__()
                self.runs = []
                machines.append(self)

            def run(self, *args, **kwargs):
                self.runs.append((args, kwargs))
                return super().run(*args, **kwargs)

        monkeypatch.setattr(tarlisk, "CPUQVM", Machine)
        forced = Forced(["10", "10", "01", "11"], worked_f, n_value=2)
        forced.search(0, 2, continue_times=2)
        assert len(machines) == 1 and len(machines[0].runs) == 3
        for (prog,), kwargs in machines[0].runs:
            assert kwargs == {"shots": 1}
            measurements = [line for line in str(prog).splitlines() if "MEASURE" in line]
            assert measurements == ["  MEASURE q[0] -> c[0]", "  MEASURE q[1] -> c[1]"]

    def test_grover_of_the_module_builds_each_search(self, monkeypatch):
        made = []

        class Spy(Grover):
            def __init__(self, *args, **kwargs):
                made.append(("init", args, kwargs))
                super().__init__(*args, **kwargs)

            def cir(self, *args, **kwargs):
                made.append(("cir", args, kwargs))
                return super().cir(*args, **kwargs)

        monkeypatch.setattr(tarlisk, "Grover", Spy)
        forced = Forced(["11", "11"], lambda key: -1, n_value=1)
        gas, _ = forced.search(0, 2, continue_times=1, rotation_change="increase")
        assert len(made) == 4
        (_, args, kwargs), (_, cir_args, cir_kwargs) = made[:2]
        assert args == () and list(kwargs) == ["in_operator", "flip_operator"]
        assert kwargs["in_operator"] == gas._init_circuit and kwargs["flip_operator"] == gas._oracle_circuit
        assert cir_args == () and list(cir_kwargs) == ["q_input", "q_flip", "q_zero", "iternum"]
        q = cir_kwargs["q_input"]
        assert q == [0, 1, 2] and cir_kwargs["q_flip"] is q and cir_kwargs["q_zero"] == [0, 1]
        assert cir_kwargs["iternum"] == 1

    def test_methods_are_found_through_self(self):
        class Mine(GroverAdaptiveSearch):
            def _oracle_circuit(self, qlist):
                self.oracle_calls = getattr(self, "oracle_calls", 0) + 1
                return QCircuit()

        forced = Forced(["1", "1"], lambda key: 0)
        gas = Mine(0, 1, init_circuit=forced.init_circuit)
        gas.run(continue_times=2, n_value_function=forced.n_value_function, value_function=forced.value_function)
        assert gas.oracle_calls == 2


# ---- real searches ------------------------------------------------------------------------------

def threshold_oracle(values):
    """An oracle on the index qubits alone: the phase flip of every key whose value lies
    below the current minimum."""
    def oracle(qlist, current_min):
        return mark_data_reflection(qlist, [key for key, v in values.items() if v < current_min])
    return oracle


@pytest.mark.parametrize("n, mode, seed", [(2, "increase", 0), (3, "increase", 1), (4, "random", 2),
                                           (5, "random", 3), (5, "increase", 4)])
def test_search_until_every_outcome_is_seen_finds_the_brute_force_minimum(n, mode, seed):
    """Every outcome is eventually measured: a search with marks in these modes reaches
    rotation counts 1 and 2, which cannot both miss every marked state."""
    rng = np.random.default_rng(seed)
    keys = [format(i, f"0{n}b") for i in range(2**n)]
    values = dict(zip(keys, rng.integers(-5, 6, size=2**n).tolist()))
    np.random.seed(seed)
    set_random_seed(seed)
    gas = GroverAdaptiveSearch(max(values.values()) + 1, n, oracle_circuit=threshold_oracle(values))
    indexes, minimum = gas.run(continue_times=10**6, n_value_function=lambda m: 0, value_function=values.get,
                               rotation_change=mode)
    best = min(values.values())
    assert minimum == best
    assert sorted(indexes) == sorted([int(c) for c in reversed(k)] for k, v in values.items() if v == best)


def test_default_oracle_and_preparation_measure_the_index_register():
    """With every default the oracle is Z on the value qubit, left at 0: the searches sample
    the uniform superposition of the index qubits."""
    set_random_seed(5)
    np.random.seed(5)
    seen = []
    gas = GroverAdaptiveSearch(0, 3)
    gas.run(continue_times=10**6, n_value_function=lambda m: 1, value_function=lambda key: seen.append(key) or 1)
    assert sorted(set(seen)) == [format(i, "03b") for i in range(8)] and len(seen) >= 8


def test_a_search_that_never_ends_stops_on_sigint():
    """Built-in callables (no Python code between searches): no outcome ever improves, and the
    2**14 outcomes take some 10^5 searches to be all seen."""
    printed = stops_on_sigint("from vorededo_zaz.Grover.tarlisk import GroverAdaptiveSearch\n"
                              "search = GroverAdaptiveSearch(0, 14)",
                              "search.run(2**70, abs, len)",
                              "print(search.run(1, abs, len), search._current_min)")
    assert printed == "([], 0) 0\n"
