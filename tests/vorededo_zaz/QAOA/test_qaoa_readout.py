"""An exact loss evaluation reads the simulator's probabilities without building their dict
when no caller can see that dict. These tests hold it to the dict road, which a caller forces
by replacing a method or a module global on the way: the same losses to the bit, the same
energy_dict (keys, order, value types), the same counters and the same `run` results."""
import struct

import numpy as np
import pytest
import sympy as sp

from child_interpreter import run_script
from pytarnix3.core import CPUQVM, QProg, measure, set_random_seed
from pytarnix3.hamiltonian import PauliOperator
from qaoa_reference import maxcut_sympy
from vorededo_zaz import plugin
from vorededo_zaz.QAOA import qaoa
from vorededo_zaz.QAOA.qaoa import QAOA, problem_to_z_operator

EDGES = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 0), (0, 3), (1, 4)]
x0, x1, x2, x3 = sp.symbols("x0:4")


def problems():
    return {
        "sympy maxcut (int energies)": maxcut_sympy(6, EDGES),
        "sympy with float coefficients": 0.3 * x0 * x1 - 1.7 * x2 + sp.Rational(1, 3) * x1 * x3 + 0.1,
        "PauliOperator": problem_to_z_operator(maxcut_sympy(6, EDGES)),
    }


PROBLEMS = pytest.mark.parametrize("problem", list(problems().values()), ids=list(problems()))
PARAS = [np.array([0.3, -0.8, 1.1, 0.4]), np.array([0.7, 0.2, -0.5, 0.9]), np.array([0.3, -0.8, 1.1, 0.4])]


def bits(value):
    """A number's type and exact value: a float's to the last bit."""
    return type(value), struct.pack("<d", value) if isinstance(value, float) else value


def snapshot(q):
    return [(k, bits(v)) for k, v in q.energy_dict.items()], q.iter, q.circuit_iter


class DictRoadRun(QAOA):
    def run_qaoa_circuit(self, gammas, betas, shots=-1):
        self.runs = getattr(self, "runs", 0) + 1
        return super().run_qaoa_circuit(gammas, betas, shots)


class DictRoadLoss(QAOA):
    def _loss_function_default(self, measure_result):
        self.losses = getattr(self, "losses", 0) + 1
        return super()._loss_function_default(measure_result)


def counting(monkeypatch, module, name, original):
    calls = []

    def wrapper(*args, **kwargs):
        calls.append(name)
        return original(*args, **kwargs)

    monkeypatch.setattr(module, name, wrapper, raising=False)
    return calls


# Each way makes a QAOA object that takes the dict road, and returns how often the road
# passed the replaced function.
def through_subclassed_run(monkeypatch, problem):
    q = DictRoadRun(problem)
    return q, lambda: q.runs


def through_subclassed_loss(monkeypatch, problem):
    q = DictRoadLoss(problem)
    return q, lambda: q.losses


def through_instance_run(monkeypatch, problem):
    q = QAOA(problem)
    calls = []
    q.run_qaoa_circuit = lambda g, b, s: calls.append(1) or QAOA.run_qaoa_circuit(q, g, b, s)
    return q, lambda: len(calls)


def through_patched_parser(monkeypatch, problem):
    calls = counting(monkeypatch, qaoa, "parse_quantum_result_dict", plugin.parse_quantum_result_dict)
    return QAOA(problem), lambda: len(calls)


def through_patched_sum(monkeypatch, problem):
    calls = counting(monkeypatch, plugin, "sum", sum)
    return QAOA(problem), lambda: len(calls)


def through_patched_simulator(monkeypatch, problem):
    calls = counting(monkeypatch, qaoa, "CPUQVM", CPUQVM)
    return QAOA(problem), lambda: len(calls)


DICT_ROADS = [
    through_subclassed_run,
    through_subclassed_loss,
    through_instance_run,
    through_patched_parser,
    through_patched_sum,
    through_patched_simulator,
]


def evaluate(q, paras_list, loss_type="default"):
    q.layer, q.shots, q.loss_type, q.alpha, q.temperature = 2, -1, loss_type, 0.4, 0.5
    return [bits(q._loss_function(p)) for p in paras_list]


class TestLossEvaluationsMatchTheDictRoad:
    @pytest.mark.parametrize("dict_road", DICT_ROADS)
    @PROBLEMS
    def test_losses_and_energy_dict(self, monkeypatch, problem, dict_road):
        direct = QAOA(problem)
        direct_losses = evaluate(direct, PARAS)
        reference, passes = dict_road(monkeypatch, problem)
        assert evaluate(reference, PARAS) == direct_losses
        assert passes() == len(PARAS)
        assert snapshot(reference) == snapshot(direct)

    @pytest.mark.parametrize("loss_type", ["CVaR", "Gibbs"])
    @PROBLEMS
    def test_other_losses(self, problem, loss_type):
        direct, reference = QAOA(problem), DictRoadRun(problem)
        assert evaluate(direct, PARAS, loss_type) == evaluate(reference, PARAS, loss_type)
        assert snapshot(direct) == snapshot(reference)

    @pytest.mark.parametrize(
        "loss_type, options", [("default", {}), ("CVaR", {"alpha": 0.3}), ("Gibbs", {"temperature": 0.6})]
    )
    @PROBLEMS
    def test_seeded_run(self, problem, loss_type, options):
        results = []
        for q in (QAOA(problem), DictRoadRun(problem)):
            np.random.seed(11)
            probs, paras, loss = q.run(layer=2, loss_type=loss_type, optimizer="COBYLA",
                                       optimizer_option={"options": {"maxiter": 25}}, **options)
            results.append(([(k, bits(v)) for k, v in probs.items()], paras.tolist(), bits(loss), snapshot(q)))
        assert results[0] == results[1]


class Alias:
    """A key that a lookup of the outcome key `name` finds: same hash, equal to it."""

    def __init__(self, name):
        self.name = name

    def __hash__(self):
        return hash(self.name)

    def __eq__(self, other):
        return other == self.name


def alias_entry(d):
    key = list(d)[5]
    d[Alias(key)] = d.pop(key) + 1000


def edit_values(d):
    for key in list(d)[::3]:
        d[key] = d[key] + 0.5


def delete_and_add_back(d):
    key = next(iter(d))
    d[key] = d.pop(key)  # same entries, another order


class TestEnergyDictChangedBetweenEvaluations:
    @pytest.mark.parametrize(
        "change",
        [
            edit_values,
            delete_and_add_back,
            lambda d: d.pop(list(d)[5]),
            lambda d: d.update({list(d)[5]: np.float64(2.5)}),
            lambda d: d.update({list(d)[6]: 10**400}),  # no double holds it: Python's arithmetic raises
            lambda d: d.update({7: 1.0}),
            alias_entry,
        ],
        ids=["edited values", "other order", "entry removed", "numpy value", "huge int", "int key", "alias key"],
    )
    @PROBLEMS
    def test_change_is_seen(self, problem, change):
        direct, reference = QAOA(problem), DictRoadRun(problem)
        for q in (direct, reference):
            evaluate(q, PARAS[:1])
            change(q.energy_dict)
        outcomes = []
        for q in (direct, reference):
            try:
                outcomes.append(evaluate(q, PARAS[1:]))
            except OverflowError as e:
                outcomes.append(str(e))
        assert outcomes[0] == outcomes[1]
        assert snapshot(direct) == snapshot(reference)

    def test_dict_changed_while_another_one_is_in_use(self):
        problem = maxcut_sympy(6, EDGES)
        direct, reference = QAOA(problem), DictRoadRun(problem)
        for q in (direct, reference):
            evaluate(q, PARAS[:1])
            first = q.energy_dict
            q.energy_dict = {k: -v for k, v in first.items()}
            evaluate(q, PARAS[:1])
            edit_values(first)
            q.energy_dict = first
        assert evaluate(direct, PARAS) == evaluate(reference, PARAS)
        assert snapshot(direct) == snapshot(reference)

    def test_dict_shared_by_registers_of_two_sizes(self):
        roads = []
        for make in (QAOA, DictRoadRun):
            small, large = make(x0 + 2 * x1 - 3 * x0 * x1), make(maxcut_sympy(6, EDGES))
            large.energy_dict = small.energy_dict
            roads.append([evaluate(small, PARAS[:1]), evaluate(large, PARAS[:1]), evaluate(small, PARAS[1:])])
            roads[-1].append(list(small.energy_dict))
        assert roads[0] == roads[1]


class PlainCircuitThenMore(QAOA):
    """Builds the usual circuit and appends what `extra` gives for the register."""

    def __init__(self, problem, extra):
        super().__init__(problem)
        self.extra = extra

    def _qaoa_circuit(self, qlist, gammas, betas):
        prog = QProg()
        prog << super()._qaoa_circuit(qlist, gammas, betas) << self.extra(qlist)
        return prog


class PlainCircuitThenMoreByDict(PlainCircuitThenMore, DictRoadRun):
    pass


class TestCircuitsThatAreNotPlain:
    def test_measured_program_is_sampled_as_before(self):
        roads = []
        for make in (PlainCircuitThenMore, PlainCircuitThenMoreByDict):
            q = make(maxcut_sympy(6, EDGES), lambda qlist: measure(qlist, qlist))
            set_random_seed(3)
            roads.append((evaluate(q, PARAS), snapshot(q)))
        assert roads[0] == roads[1]
        assert len(roads[0][1][0]) < 2**6  # the sampled outcomes only

    def test_register_grown_by_the_circuit_fails_in_the_parser(self):
        q = PlainCircuitThenMore(x0 + x1 + x2, lambda qlist: QProg(len(qlist) + 1))
        q.layer, q.shots, q.loss_type = 1, -1, "default"
        with pytest.raises(ValueError) as e:
            q._loss_function(np.array([0.1, 0.2]))
        assert str(e.value) == "二进制字符串'0000'长度为4，与量子比特数量3不匹配"
        assert (q.iter, q.circuit_iter, q.energy_dict) == (0, 0, {})


# ---- NaN and infinities: the shortcuts leave them to the dict road ---------------------------------

class PlainRoad(DictRoadRun):
    """The dict of every run, and calculate_energy for every new outcome: the road users see."""

    def calculate_energy(self, x):
        return super().calculate_energy(x)


def outcome_of(call):
    """What a call gives, comparable when it is NaN: its type and repr, or its error."""
    try:
        value = call()
    except Exception as error:
        return type(error).__name__, str(error)
    return type(value).__name__, repr(value)


def with_value(where, value):
    """A problem and the parameter vectors of three evaluations, `value` at `where`; and a
    change of energy_dict made after the first evaluation."""
    paras = [np.array([0.3, -0.8, 1.1, 0.4])] * 3
    operator = {"I": 0.25, "Z0": 1.0, "Z1": -0.5, "Z0 Z1": 0.75, "Z2": 0.3}
    change = None
    if where in ("gamma", "beta"):
        paras = [p.copy() for p in paras]
        paras[1][0 if where == "gamma" else 3] = value
    elif where == "energy entry":
        change = lambda energy_dict: energy_dict.update({"101": value})
    elif where == "sympy coefficient":
        return 2 * x0 * x1 + value * x2 - x1, paras, change
    else:
        operator[where.split(" of ")[1]] = value
    return PauliOperator(operator), paras, change


@pytest.mark.filterwarnings("ignore:invalid value:RuntimeWarning", "ignore:overflow:RuntimeWarning")
@pytest.mark.parametrize("value", [float("nan"), float("inf"), -float("inf")], ids=["nan", "inf", "-inf"])
@pytest.mark.parametrize("where", ["gamma", "beta", "coefficient of I", "coefficient of Z0", "coefficient of Z0 Z1",
                                   "sympy coefficient", "energy entry"])
def test_non_finite_numbers_give_what_the_dict_road_gives(where, value):
    roads = []
    for make in (QAOA, PlainRoad):
        problem, paras, change = with_value(where, value)
        try:
            q = make(problem)
        except Exception as error:  # sympy makes a NaN of the whole problem
            roads.append((type(error).__name__, str(error)))
            continue
        q.layer, q.shots, q.loss_type = 2, -1, "default"
        seen = [outcome_of(lambda: q._loss_function(paras[0]))]
        if change:
            change(q.energy_dict)
        seen += [outcome_of(lambda: q._loss_function(p)) for p in paras[1:]]
        # energies of a circuit that could not run with such a coefficient
        seen.append(outcome_of(lambda: q._loss_function_default({"011": 0.5, "110": 0.25, "111": 0.25})))
        roads.append((seen, repr(q.energy_dict), q.iter, q.circuit_iter))
    assert roads[0] == roads[1]


def test_a_program_that_another_thread_widens_while_it_is_simulated():
    # A circuit of the user's is handed the program (through its __rlshift__), and another
    # thread appends a qubit to it while the read-out simulates it without the GIL: the
    # outcomes are those of the program simulated, keyed by its 16 qubits, not by 17.
    returncode, out, err = run_script("""
        import sys, threading
        import numpy as np
        from pytarnix3.core import H
        from pytarnix3.hamiltonian import PauliOperator
        from vorededo_zaz.QAOA.qaoa import QAOA

        sys.setswitchinterval(100)  # the other thread runs where the call releases the GIL
        lent, grow = [], threading.Event()

        class Lending:
            def __init__(self, circuit):
                self.circuit = circuit
            def __rlshift__(self, prog):
                lent.append(prog)
                grow.set()
                return prog << self.circuit

        class LendingQAOA(QAOA):
            def _qaoa_circuit(self, qlist, gammas, betas):
                return Lending(super()._qaoa_circuit(qlist, gammas, betas))

        def append_a_qubit():
            grow.wait()
            lent[0] << H(16)

        q = LendingQAOA(PauliOperator({f"Z{k} Z{k + 1}": 1.0 for k in range(15)}))
        q.layer, q.shots, q.loss_type = 1, -1, "default"
        thread = threading.Thread(target=append_a_qubit)
        thread.start()
        q._loss_function(np.array([0.3, 0.2]))
        thread.join()
        print(len(lent[0].qubits()), {len(key) for key in q.energy_dict}, len(q.energy_dict))
    """)
    assert (returncode, out, err) == (0, "17 {16} 65536\n", "")


def test_an_energy_dict_that_a_handler_empties_while_its_table_is_made():
    # The first evaluation with a new energy_dict reads every entry to make the dict's table
    # of energies. A signal handler empties the dict halfway through (measured on a first
    # evaluation), which frees the entries not yet read, and their memory (300 000 keys of
    # their own) goes back to the system: the evaluation reads none of them after that, and
    # gives the loss of the energies it looked up before.
    returncode, out, err = run_script("""
        import signal, time
        import numpy as np
        from pytarnix3.hamiltonian import PauliOperator
        from vorededo_zaz.QAOA.qaoa import QAOA

        q = QAOA(PauliOperator({"Z0": 1.0}))
        q.layer, q.shots, q.loss_type = 1, -1, "default"
        paras = np.array([0.4, 0.9])

        def new_energy_dict():
            q.energy_dict = {"0": 1.0, "1": -1.0}
            q.energy_dict.update((f"other {i}", 1.0) for i in range(300_000))

        new_energy_dict()
        started = time.perf_counter()
        expected = q._loss_function(paras)
        halfway = (time.perf_counter() - started) / 2
        clear_after = []

        def handler(signum, frame):
            if clear_after and time.perf_counter() > clear_after[0]:
                clear_after.clear()
                q.energy_dict.clear()

        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, halfway / 10, halfway / 10)
        for attempt in range(5):
            new_energy_dict()
            clear_after.append(time.perf_counter() + halfway)
            assert q._loss_function(paras) == expected
            clear_after.clear()
        signal.setitimer(signal.ITIMER_REAL, 0)
        print("evaluated")
    """)
    assert (returncode, out, err) == (0, "evaluated\n", "")
