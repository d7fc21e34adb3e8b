"""Amplitude estimation: the canonical estimator QAE and the iterative estimator IQAE."""
import inspect
import math

import numpy as np
import pytest

from child_interpreter import run_script
from interruption import stops_on_sigint
from pytarnix3.core import CPUQVM, H, QCircuit, QProg, RY, RZ, X, measure, set_random_seed
from vorededo_zaz.QAE import QAE as qae_module
from vorededo_zaz.QAE.QAE import IQAE, QAE
from vorededo_zaz.plugin import hadamard_circuit


def prepare(q):
    """RY(π/3) on work qubit 0, then X on work qubit 1 controlled by it: P(11) = 1/4."""
    circuit = QCircuit()
    circuit << RY(q[0], np.pi / 3) << X(q[1]).control([q[0]])
    return circuit


def rotation(amplitude):
    """A one-qubit preparation whose qubit reads 1 with probability `amplitude`."""
    def prepare_one(q):
        circuit = QCircuit()
        circuit << RY(q[0], 2 * math.asin(math.sqrt(amplitude)))
        return circuit
    return prepare_one


class Recorder:
    """A preparation that records the qubit lists it was given."""

    def __init__(self, builder):
        self.builder, self.calls = builder, []

    def __call__(self, q):
        self.calls.append(q)
        return self.builder(q)


# ---- module frame ------------------------------------------------------------------------

def test_module_binds_its_names_in_order():
    names = list(vars(qae_module))
    start = names.index("CPUQVM")
    assert names[start:start + 13] == ["CPUQVM", "QCircuit", "QProg", "X", "H", "Z", "RX", "np", "pi", "Grover",
                                       "amp_operator", "Union", "List"]
    assert names[-2:] == ["QAE", "IQAE"] and "QFT" in names and "measure_all" in names
    assert str(inspect.signature(QAE)) == (
        "(operator_in=None, qnumber: int = 0, res_index: 'Union[int, List[int]]' = -1, epsilon: float = 0.001, "
        "target_state: str = '1')")
    assert QAE.__init__.__defaults__ == (None, 0, -1, 0.001, "1")
    assert str(inspect.signature(IQAE)) == (
        "(operator_in=None, qnumber: int = 0, res_index: int = -1, epsilon: float = 0.001)")


# ---- canonical estimation ------------------------------------------------------------------

@pytest.mark.parametrize("res_index, target_state, expected", [
    ([0, 1], "11", 0.24294862790338914),
    ([1, 0], "11", 0.24294862790338914),
    ([0, 1], "00", math.sin(43 * math.pi / 128) ** 2),
    ([0, 1], "01", 0.0),
    ([0, 1], "10", 0.0),
])
def test_worked_example_and_its_neighbours(res_index, target_state, expected):
    estimate = QAE(prepare, 2, res_index, 0.01, target_state).run()
    assert type(estimate) is np.float64
    assert estimate == pytest.approx(expected, abs=1e-12)


def test_worked_example_takes_the_first_of_the_tied_outcomes():
    assert QAE(prepare, 2, [0, 1], 0.01, "11").run() == 0.24294862790338914


def test_constructor_attributes_in_order():
    qae = QAE(prepare, 2, 1, 0.01, "1")
    assert list(vars(qae)) == ["operator", "epsilon", "qnumber", "machine_type", "machine", "n_anc",
                               "max_anc_qubits", "res_index", "target_state"]
    assert (qae.epsilon, qae.n_anc, qae.max_anc_qubits, qae.res_index, qae.machine_type) == (0.01, 7, 14, [1], "CPU")
    assert type(qae.machine) is CPUQVM


@pytest.mark.parametrize("epsilon, n_anc", [(0.5, 1), (0.99, 1), (0.01, 7), (0.001, 10), (1e-4, 14),
                                            (2 ** -14, 14), (1, 0), (1.5, 0)])
def test_evaluation_qubits_follow_epsilon(epsilon, n_anc):
    assert QAE(prepare, 2, -1, epsilon).n_anc == n_anc


@pytest.mark.parametrize("arguments, error, message", [
    (dict(qnumber=2.0), TypeError, "Argument 'qnumber' has incorrect type (expected int, got float)"),
    (dict(target_state=None), TypeError, "Argument 'target_state' has incorrect type (expected str, got NoneType)"),
    (dict(epsilon="0.1"), TypeError, "must be real number, not str"),
    (dict(epsilon=0.0), OverflowError, "cannot convert float infinity to integer"),
    (dict(epsilon=-0.1), ValueError, "cannot convert float NaN to integer"),
    (dict(epsilon=float("nan")), ValueError, "cannot convert float NaN to integer"),
    (dict(epsilon=float("inf")), OverflowError, "cannot convert float infinity to integer"),
    (dict(epsilon=2 ** -15), ValueError, "Require lower epsilon"),
    (dict(epsilon=2 ** -15, res_index=[0, 1]), ValueError, "Require lower epsilon"),
    (dict(res_index=[0, 1]), ValueError, "the length of res_index and target_state not equal"),
])
def test_constructor_errors_in_order(arguments, error, message):
    with np.errstate(all="ignore"), pytest.raises(error) as caught:
        QAE(prepare, **{"qnumber": 2, **arguments})
    assert str(caught.value) == message


def test_tuple_res_index_is_one_entry():
    qae = QAE(prepare, 2, (0, 1), 0.1, "1")
    assert qae.res_index == [(0, 1)]
    with pytest.raises(TypeError):
        qae.run()


@pytest.mark.parametrize("epsilon", [1, 2, 7.5])
def test_no_evaluation_qubit_is_refused_by_the_transform(epsilon):
    qae = QAE(prepare, 2, -1, epsilon)
    with pytest.raises(ValueError) as caught:
        qae.run()
    assert str(caught.value) == "量子比特列表不能为空"
    assert qae.n_anc == -int(np.floor(np.log2(epsilon)))


def test_default_object_fails_to_resolve_its_target():
    with pytest.raises(IndexError):
        QAE().run()


def test_builder_is_called_twice_per_grover_operator_with_new_lists():
    recorder = Recorder(prepare)
    QAE(recorder, 2, [0, 1], 0.1, "11").run()     # n_anc 4: 15 operators
    assert len(recorder.calls) == 2 ** 5 - 1
    assert all(q == [0, 1] for q in recorder.calls)
    assert len({id(q) for q in recorder.calls}) > 1


def test_target_string_characters_other_than_zero_count_as_one():
    assert QAE(prepare, 2, [0, 1], 0.01, "x1").run() == QAE(prepare, 2, [0, 1], 0.01, "11").run()


def test_repeated_target_position_and_a_zero_beyond_the_targets():
    assert QAE(prepare, 2, [0, 0], 0.1, "01").run() == pytest.approx(QAE(prepare, 2, [0], 0.1, "0").run(), abs=1e-12)
    with pytest.raises(IndexError):
        QAE(prepare, 2, [0, 0], 0.1, "10").run()


def test_grover_operator_circuit_normalises_res_index():
    qae = QAE(prepare, 2, [0, 1], 0.1, "11")
    qae.res_index = 1
    qae._Q_cir([0, 1])
    assert qae.res_index == [1]
    qae.res_index = []
    with pytest.raises(IndexError):
        qae._Q_cir([0, 1])


# ---- iterative estimation: the steps ----------------------------------------------------------

@pytest.mark.parametrize("arguments, expected", [
    ((0, 0, 0.25, True), (0, True)),
    ((0, 0.0, 0.0625, True), (1, True)),
    ((0, 0.09375, 0.15625, True), (1, False)),
    ((0, 0.125, 0.1875, True), (0, True)),
    ((0, 0.0, 0.015625, True), (7, True)),
    ((1, 0.09375, 0.15625, False), (1, False)),
    ((0, 0.0, float("inf"), True), (0, True)),
    ((0, -float("inf"), float("inf"), False), (0, False)),
])
def test_findnextk_table(arguments, expected):
    assert IQAE(rotation(0.3), 1)._findnextk(*arguments) == expected


@pytest.mark.parametrize("theta_l, theta_u, error, message", [
    (float("nan"), 0.1, ValueError, "cannot convert float NaN to integer"),
    (0.0, float("nan"), ValueError, "cannot convert float NaN to integer"),
    (float("inf"), float("inf"), ValueError, "cannot convert float NaN to integer"),
    (0.0, 1e-320, OverflowError, "cannot convert float infinity to integer"),
])
def test_findnextk_converts_a_non_finite_bound_as_int_does(theta_l, theta_u, error, message):
    with pytest.raises(error) as caught:
        IQAE(rotation(0.3), 1)._findnextk(0, theta_l, theta_u, True)
    assert str(caught.value) == message


def test_findnextk_errors():
    iqae = IQAE(rotation(0.3), 1)
    with pytest.raises(ZeroDivisionError) as caught:
        iqae._findnextk(0, 0.1, 0.1, True)
    assert str(caught.value) == "float division"
    iqae.ratio = 1.0
    with pytest.raises(ValueError) as caught:
        iqae._findnextk(0, 0.0, 0.0625, True)
    assert str(caught.value) == "ratio must be larger than 1"


@pytest.mark.parametrize("arguments, lower, upper", [
    ((0.5, 100, 9), 0.5 - math.sqrt(math.log(2 * 9 / 0.05) / 200), 0.5 + math.sqrt(math.log(2 * 9 / 0.05) / 200)),
    ((0.05, 100, 9), 0, 0.05 + math.sqrt(math.log(2 * 9 / 0.05) / 200)),
    ((0.97, 618, 9), 0.97 - math.sqrt(math.log(2 * 9 / 0.05) / 1236), 1),
])
def test_chernoff_confint_table(arguments, lower, upper):
    low, high = IQAE(rotation(0.3), 1)._chernoff_confint(*arguments)
    assert low == pytest.approx(lower, abs=1e-15) and high == pytest.approx(upper, abs=1e-15)
    assert (type(low) is int) == (lower == 0) and (type(high) is int) == (upper == 1)


def test_measure_calls_the_builder_three_times_and_reads_the_result_qubit():
    recorder = Recorder(rotation(1.0))
    iqae = IQAE(recorder, 1, 0, 0.01)
    assert iqae._measure(0, 10) == 10
    assert len(recorder.calls) == 3
    assert IQAE(rotation(0.0), 1, 0, 0.01)._measure(2, 10) == 0


def test_measure_marks_the_measured_qubit():
    """The Grover operator flips the phase of the measured qubit, wherever it sits."""
    def two_qubits(q):
        circuit = QCircuit()
        circuit << RY(q[0], 2 * math.asin(math.sqrt(0.3))) << H(q[1])
        return circuit

    set_random_seed(7)
    estimates = [IQAE(two_qubits, 2, 0, 0.01).run() for _ in range(5)]
    assert np.median(estimates) == pytest.approx(0.3, abs=0.02)


class Index:
    """An integer of the caller's own kind: list indexing reads it through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def three_rotations(q):
    circuit = QCircuit()
    circuit << RY(q[0], 0.8) << RY(q[1], 2.2) << RY(q[2], 1.4)
    return circuit


def seeded_estimate(res_index):
    """IQAE's estimate of the qubit `res_index` names, with res_index set after construction."""
    iqae = IQAE(three_rotations, 3, 0, 1e-3)
    iqae.res_index = res_index
    set_random_seed(11)
    return iqae.run()


def test_a_numpy_index_set_after_construction_measures_what_an_int_does():
    prep = lambda q: QCircuit() << RY(q[0], 0.8) << RY(q[1], 2.2)
    estimates = []
    for res_index in (0, np.int64(0)):
        iqae = IQAE(prep, 2, 0, 1e-3)
        iqae.res_index = res_index
        set_random_seed(3)
        estimates.append(iqae.run())
    assert estimates[1] == estimates[0]
    assert estimates[0] == pytest.approx(math.sin(0.4) ** 2, abs=0.005)


@pytest.mark.parametrize("res_index, position", [
    (np.int64(0), 0), (np.int32(-2), 1), (np.uint8(1), 1), (np.int16(-3), 0),
    (False, 0), (True, 1), (Index(0), 0), (Index(-2), 1),
])
def test_an_index_of_any_integer_kind_marks_the_qubit_it_measures(res_index, position):
    assert seeded_estimate(res_index) == seeded_estimate(position)
    assert seeded_estimate(position) == pytest.approx(math.sin([0.4, 1.1][position]) ** 2, abs=0.005)


@pytest.mark.parametrize("res_index", [np.True_, np.float64(0.0), 0.0, 3, -4, Index(3), 2 ** 70, -2 ** 70])
def test_an_index_list_indexing_refuses_fails_as_list_indexing_fails(res_index):
    with pytest.raises(Exception) as expected:
        [0, 1, 2][res_index]
    iqae = IQAE(three_rotations, 3, 0, 0.01)
    iqae.res_index = res_index
    with pytest.raises(type(expected.value)) as caught:
        iqae._measure(0, 10)
    assert str(caught.value) == str(expected.value)


def test_an_error_of_index_itself_passes_unchanged():
    class Broken:
        def __index__(self):
            raise ValueError("no position")

    iqae = IQAE(three_rotations, 3, 0, 0.01)
    iqae.res_index = Broken()
    with pytest.raises(ValueError, match="^no position$"):
        iqae._measure(0, 10)


def test_measure_prints_its_program_once_when_draw_is_set(capsys):
    iqae = IQAE(rotation(0.5), 1, 0, 0.1)
    iqae.draw = True
    set_random_seed(1)
    iqae.run()
    printed = capsys.readouterr().out
    assert printed.count("RY") == 1 and iqae.draw is False


# ---- iterative estimation: the loop ----------------------------------------------------------

def reference_run(iqae, counts):
    """The iteration of IQAE.run written out in Python, its measurements read from `counts`."""
    k, up, theta_l, theta_u, m_add, n_add, iterations = [0], True, 0, 0.25, 0, 0, 0
    l_max = int(np.log(np.pi / 8 / iqae.epsilon) / np.log(iqae.ratio)) + 1
    scaller = np.arcsin((2 / iqae.N_max * np.log(2 * l_max / iqae.alpha)) ** (1 / 4))
    n_sum = iqae.n_sum
    while theta_u - theta_l > iqae.epsilon / np.pi and iterations < 20:
        h = (theta_u - theta_l) * np.pi / 2
        n_shots = min(int(1.5 * l_max * np.log(np.log(np.pi / (4 * np.minimum(h, np.pi / 8))) / np.log(iqae.ratio)
                                                 * (2 / iqae.alpha))), int(iqae.N_max))
        k_next, up = iqae._findnextk(k[-1], theta_l, theta_u, up)
        k.append(k_next)
        bigk = 4 * k_next + 2
        if bigk > int(scaller / iqae.epsilon) + 1:
            n_round = int(n_shots * scaller / iqae.epsilon / bigk / 10) + 1
        else:
            n_round = int(n_shots)
        n_sum += n_round
        m = counts(k_next, n_round)
        iterations += 1
        if k_next == k[-2]:
            m_add, n_add = m_add + m, n_add + n_round
        else:
            m_add, n_add = m, n_round
        ai_min, ai_max = iqae._chernoff_confint(m_add / n_add, int(min(n_sum, iqae.N_max)), l_max)
        if up:
            t_min, t_max = np.arccos(1 - 2 * ai_min) / 2 / np.pi, np.arccos(1 - 2 * ai_max) / 2 / np.pi
        else:
            t_min, t_max = 1 - np.arccos(1 - 2 * ai_max) / 2 / np.pi, 1 - np.arccos(1 - 2 * ai_min) / 2 / np.pi
        whole = int(bigk * (theta_l + theta_u) / 2)
        theta_u, theta_l = (whole + t_max) / bigk, (whole + t_min) / bigk
    a_l, a_u = np.sin(2 * np.pi * theta_l) ** 2, np.sin(2 * np.pi * theta_u) ** 2
    return (a_l + a_u) / 2, k, n_sum


class Scripted(IQAE):
    """Measurements from a rule instead of the simulator, recorded as (k, n_round)."""

    def __init__(self, rule, epsilon):
        super().__init__(rotation(0.5), 1, 0, epsilon)
        self.rule, self.measured = rule, []

    def _measure(self, k, n_round):
        self.measured.append((k, n_round))
        return self.rule(k, n_round)


@pytest.mark.parametrize("amplitude", [0.0, 1.0])
def test_deterministic_amplitudes(amplitude):
    iqae = IQAE(rotation(amplitude), 1, 0, 0.01)
    estimate = iqae.run()
    assert estimate == pytest.approx(amplitude, abs=0.01)
    expected, powers, n_sum = reference_run(IQAE(rotation(amplitude), 1, 0, 0.01),
                                            lambda k, n: n if amplitude == 1.0 else 0)
    assert estimate == expected and iqae.n_sum == n_sum
    first = iqae.n_sum
    assert iqae.run() == pytest.approx(amplitude, abs=0.01) and iqae.n_sum > first   # n_sum is never reset


@pytest.mark.parametrize("amplitude", [0.02, 0.3, 0.5, 0.77, 0.999])
def test_loop_matches_its_reference_on_scripted_counts(amplitude):
    """Exact counts of a known amplitude: the loop and the mended bound update of the reference."""
    def counts(k, n_round):
        return int(round(n_round * math.sin((2 * k + 1) * math.asin(math.sqrt(amplitude))) ** 2))

    scripted = Scripted(counts, 0.001)
    expected, powers, n_sum = reference_run(Scripted(counts, 0.001), counts)
    assert scripted.run() == expected
    assert [k for k, _ in scripted.measured] == powers[1:] and scripted.n_sum == n_sum
    assert expected == pytest.approx(amplitude, abs=0.01)


def test_bound_update_does_not_ratchet_when_the_lower_bound_clips():
    """A lower bound clipped to 0 puts θu on a whole turn; the interval must not climb a turn a round."""
    scripted = Scripted(lambda k, n: 0, 0.001)
    assert scripted.run() == pytest.approx(0.0, abs=1e-3)
    assert 0 <= scripted.a_l <= scripted.a_u <= 1e-3


def test_clop_prints_once_and_measures_single_shots(capsys):
    scripted = Scripted(lambda k, n: 0, 0.01)
    scripted.method = "clop"
    scripted.run()
    assert capsys.readouterr().out == "未完成\n"
    assert {n for _, n in scripted.measured} == {1}


def test_large_epsilon_measures_nothing():
    with np.errstate(all="ignore"):
        scripted = Scripted(lambda k, n: 0, 1.0)
        assert scripted.run() == 0.5
    assert scripted.measured == [] and (scripted.a_l, scripted.a_u) == (0.0, 1.0)


def test_iterative_constructor_attributes():
    iqae = IQAE(rotation(0.3), 3)
    assert list(vars(iqae)) == ["epsilon", "alpha", "method", "ratio", "qnumber", "res_index", "machine_type",
                                "n_sum", "machine", "qlist", "clist", "operatorA", "a_l", "a_u", "N_max", "draw"]
    assert iqae.N_max == pytest.approx(618.48, abs=0.01) and iqae.qlist == [0, 1, 2]
    with pytest.raises(ZeroDivisionError) as caught:
        IQAE(rotation(0.3), 1, 0, 0.0)
    assert str(caught.value) == "float division by zero"


# ---- runs computed without building every copy ---------------------------------------------

class OtherMachine(CPUQVM):
    """Not the SDK's own simulator: runs take the road that builds the whole program."""


def chain(q):
    circuit = QCircuit()
    for i, qubit in enumerate(q):
        circuit << RY(qubit, 0.3 + 0.2 * i)
    for a, b in zip(q, q[1:]):
        circuit << X(b).control([a])
    return circuit


@pytest.mark.parametrize("qnumber, epsilon, res_index, target_state", [
    (2, 0.01, [0, 1], "11"), (3, 0.05, [2, 0], "10"), (4, 0.02, -1, "1"), (3, 0.2, [1], "0")])
def test_canonical_run_from_one_operator_equals_the_built_program(qnumber, epsilon, res_index, target_state):
    fast, built = (QAE(chain, qnumber, res_index, epsilon, target_state) for _ in range(2))
    built.machine = OtherMachine()
    assert fast.run() == pytest.approx(built.run(), abs=1e-12)
    everything_fast, everything_built = (q.machine.result().get_prob_dict() for q in (fast, built))
    assert list(everything_fast) == list(everything_built)
    assert max(abs(everything_fast[k] - everything_built[k]) for k in everything_fast) < 1e-12


def test_canonical_run_with_operators_that_differ_builds_the_program():
    class Alternating(QAE):
        calls = 0

        def _Q_cir(self, q_operator):
            Alternating.calls += 1
            circuit = super()._Q_cir(q_operator)
            if Alternating.calls % 2 == 0:
                circuit << H(q_operator[0]) << H(q_operator[0])
            return circuit

    alternating = Alternating(chain, 3, [0], 0.05, "1")
    assert alternating.run() == pytest.approx(QAE(chain, 3, [0], 0.05, "1").run(), abs=1e-12)
    assert Alternating.calls == 2 ** 5 - 1


def test_iterative_measurement_without_building_the_copies_draws_the_same_shots():
    for k in (0, 1, 3, 17):
        fast, built = IQAE(rotation(0.3), 1, 0, 0.01), IQAE(rotation(0.3), 1, 0, 0.01)
        built.machine = OtherMachine()
        set_random_seed(5)
        ones = fast._measure(k, 500)
        set_random_seed(5)
        assert built._measure(k, 500) == ones
        assert fast.machine.result().get_counts() == built.machine.result().get_counts()


@pytest.mark.parametrize("k, n_round, error, message", [
    (2, 2**70, ValueError, "run: the shot count must be at most 9223372036854775807, got 1180591620717411303424"),
    (2**70, 10, OverflowError, "_measure: k = 1180591620717411303424 is too large for a power of the Grover operator "
                               "(at most 9223372036854775807)"),
])
def test_iterative_measurement_refuses_counts_beyond_64_bits_alike_on_both_roads(k, n_round, error, message):
    for machine in (CPUQVM(), OtherMachine()):
        iqae = IQAE(rotation(0.3), 1, 0, 0.01)
        iqae.machine = machine
        with pytest.raises(error) as caught:
            iqae._measure(k, n_round)
        assert str(caught.value) == message


def test_a_negative_power_beyond_64_bits_applies_no_operator_as_range_does():
    for machine in (CPUQVM(), OtherMachine()):
        iqae = IQAE(rotation(0.3), 1, 0, 0.01)
        iqae.machine = machine
        set_random_seed(5)
        ones = iqae._measure(-2**70, 500)
        set_random_seed(5)
        assert iqae._measure(0, 500) == ones


def measuring_preparation(q):
    """H on the result qubit, then its measurement: a measurement before the Grover copies."""
    return QProg(1) << H(q[0]) << measure(q[0], 0)


def identity_preparation(q):
    circuit = QCircuit()
    circuit << X(q[0]) << X(q[0])
    return circuit


class Operators:
    """amp_operator replaced: a new circuit of `gate` for each measurement; with `changing`,
    measure_all appends X to it first, after the copies were appended."""

    def __init__(self, gate, changing):
        self.gate, self.changing, self.made = gate, changing, []
        self.measure_all = qae_module.measure_all

    def amp_operator(self, **keywords):
        self.made.append(QCircuit() << self.gate)
        return self.made[-1]

    def measure_all_after_a_change(self, *args):
        if self.changing:
            self.made[-1] << X(0)
        return self.measure_all(*args)


@pytest.mark.parametrize("preparation, gate, changing", [
    # copies made after A's measurement: run unbuilt, they came before it (a count of 0)
    (measuring_preparation, H(0), False),
    # copies of the operator as it was when they were appended: run unbuilt, they were the
    # operator measure_all had changed since (X X, a count of 0)
    (identity_preparation, X(0), True),
], ids=["A measures", "measure_all changes the operator"])
def test_iterative_measurement_without_building_the_copies_runs_what_the_built_program_runs(
        monkeypatch, preparation, gate, changing):
    operators = Operators(gate, changing)
    monkeypatch.setattr(qae_module, "amp_operator", operators.amp_operator)
    monkeypatch.setattr(qae_module, "measure_all", operators.measure_all_after_a_change)
    counts = []
    for machine in (CPUQVM(), OtherMachine()):
        iqae = IQAE(preparation, 1, 0, 0.01)
        iqae.machine = machine
        set_random_seed(5)
        counts.append(iqae._measure(1, 1000))
    assert counts[0] == counts[1] > 0


def test_canonical_run_takes_the_evaluation_qubits_with_pythons_sum_of_the_counts(monkeypatch):
    # qlist[qnumber:qnumber + n_anc] with n_anc at the largest index: a sum in 64 bits
    # overflowed and sliced nothing, so no evaluation qubit got its H.
    appended = []

    class Program:
        def __init__(self, count=None):
            pass

        def qubits(self):
            return [10, 11, 12, 13]

        def __lshift__(self, other):
            appended.append(str(other).splitlines()[0])
            return self

    class Stop(Exception):
        pass

    def stop(q_operator):
        raise Stop

    qae = QAE(lambda q: QCircuit(), 1, -1, 0.1)
    qae.n_anc, qae.machine, qae._Q_cir = 2**63 - 1, object(), stop
    monkeypatch.setattr(qae_module, "QProg", Program)
    with pytest.raises(Stop):
        qae.run()
    assert appended == ["QCircuit: 0 gate(s)", "H q[11]", "H q[12]", "H q[13]"]


def test_canonical_run_with_more_work_qubits_than_a_state_index_holds_builds_the_program():
    # A qnumber whose sum (the register made) and index (the work qubits) disagree: 100 work
    # qubits on a register of 3, so the evaluation qubits qlist[100:102] are none. Computed
    # from one operator, a state of 100 work qubits was asked for (after a shift by 100 bits)
    # and refused for memory; the built program finds no qubit to control the operator with.
    class Count:
        def __add__(self, other):
            return 3

        def __index__(self):
            return 100

    class FixedOperator(QAE):
        def _Q_cir(self, q_operator):
            return QCircuit() << RY(0, 0.3)

    qae = FixedOperator(lambda q: QCircuit() << RY(q[0], 0.4), 1, [0], 0.3)
    qae.qnumber = Count()
    with pytest.raises(IndexError) as caught:
        qae.run()
    assert str(caught.value) == "list index out of range"


def test_iterative_estimate_with_a_tiny_epsilon():
    set_random_seed(3)
    iqae = IQAE(rotation(0.3), 1, 0, 1e-7)
    assert iqae.run() == pytest.approx(0.3, abs=1e-5)


# ---- non-finite angles: both roads refuse them alike ---------------------------------------------

NON_FINITE = [float("nan"), float("inf"), -float("inf")]


def with_angle(where, angle):
    """The worked example's preparation with `angle` in its rotation, or in an added phase."""
    def prepare_with(q):
        circuit = QCircuit()
        circuit << RY(q[0], angle if where == "rotation" else np.pi / 3) << X(q[1]).control([q[0]])
        if where == "phase":
            circuit << RZ(q[1], angle).control([q[0]])
        return circuit
    return prepare_with


@pytest.mark.parametrize("where", ["rotation", "phase"])
@pytest.mark.parametrize("angle", NON_FINITE)
def test_canonical_run_refuses_non_finite_probabilities_on_both_roads(where, angle):
    fast, built = (QAE(with_angle(where, angle), 2, [0, 1], 0.1, "11") for _ in range(2))
    built.machine = OtherMachine()
    for qae in (fast, built):
        with pytest.raises(ValueError) as caught:
            qae.run()
        assert str(caught.value) == "the probabilities of the evaluation register are not finite"


@pytest.mark.parametrize("angle", NON_FINITE)
@pytest.mark.parametrize("k, n_round", [(0, 10), (3, 10), (3, 0)])
def test_iterative_measurement_of_non_finite_angles_on_both_roads(angle, k, n_round):
    outcomes = []
    for machine in (CPUQVM(), OtherMachine()):
        iqae = IQAE(with_angle("rotation", angle), 2, -1, 0.01)
        iqae.machine = machine
        try:
            outcomes.append(iqae._measure(k, n_round))
        except ValueError as error:
            outcomes.append(str(error))
    expected = 0 if n_round == 0 else "cannot sample a state whose probabilities are not finite"
    assert outcomes == [expected, expected]


# ---- long calls stop on Ctrl-C -----------------------------------------------------------------

SETUP = """
from pytarnix3.core import CPUQVM, QCircuit, RY
from vorededo_zaz.QAE.QAE import IQAE, QAE
from vorededo_zaz.plugin import hadamard_circuit
from vorededo_zaz.plugin import hadamard_circuit

class OtherMachine(CPUQVM):
    pass
"""


@pytest.mark.parametrize("machine", ["CPUQVM()", "OtherMachine()"])
def test_canonical_run_stops_while_it_builds_the_controlled_powers(machine):
    """2^24 - 1 operators from a preparation without Python code in it: minutes of C++."""
    printed = stops_on_sigint(SETUP + f"qae = QAE(hadamard_circuit, 2, [0], 0.1, '1')\n"
                                      f"qae.machine = {machine}\nqae.n_anc = 24\n",
                              "qae.run()", "qae.n_anc = 4\nprint(qae.run())")
    assert float(printed) == pytest.approx(0.5, abs=1e-12)


def test_iterative_measurement_stops_while_it_appends_the_copies():
    printed = stops_on_sigint(SETUP + "iqae = IQAE(lambda q: QCircuit() << RY(q[0], 3.141592653589793), 1, 0, 0.01)\n"
                                      "iqae.machine = OtherMachine()\n",
                              "iqae._measure(2 * 10**9, 10)", "print(iqae._measure(0, 10))")
    assert printed == "10\n"


def test_iterative_measurement_stops_while_it_repeats_the_operator_unbuilt():
    """On the default machine the operator is compiled once and applied 2*10^9 times."""
    printed = stops_on_sigint(SETUP + "iqae = IQAE(lambda q: QCircuit() << RY(q[0], 3.141592653589793), 1, 0, 0.01)\n"
                                      "machine = iqae.machine\n",
                              "iqae._measure(2 * 10**9, 10)",
                              "print(iqae._measure(0, 10), iqae.machine is machine, iqae.machine.result().get_counts())")
    assert printed == "10 True {'1': 10}\n"


def test_findnextk_stops_in_its_search_of_a_narrow_interval():
    """Every candidate's scaled interval straddles half a turn: some 10^14 of them are tried."""
    printed = stops_on_sigint(SETUP + "iqae = IQAE(None, 1)\n",
                              "iqae._findnextk(0, 0.25 - 1e-15, 0.25 + 1e-15, True)",
                              "print(iqae._findnextk(0, 0.0, 0.0625, True))")
    assert printed == "(1, True)\n"


# ---- one estimator shared by threads -------------------------------------------------------------

THREADS_SHARING_ONE_ESTIMATOR = """
import threading
from pytarnix3.core import QCircuit, RY
from vorededo_zaz.QAE.QAE import IQAE, QAE
from vorededo_zaz.plugin import hadamard_circuit

def preparation(q):
    c = QCircuit()
    c << RY(q[0], 0.4)
    return c

def in_threads(count, rounds, call):
    results = []
    threads = [threading.Thread(target=lambda: results.extend(call() for _ in range(rounds))) for _ in range(count)]
    [t.start() for t in threads]
    [t.join() for t in threads]
    return results
"""


def test_one_estimator_run_from_several_threads_gives_its_estimate_each_time():
    # Each thread's fast road leaves its result in the shared machine: written without the GIL,
    # as it was, two threads freed the same result and corrupted the heap.
    returncode, out, err = run_script(THREADS_SHARING_ONE_ESTIMATOR, """
        qae = QAE(preparation, 1, -1, 0.3)
        expected = qae.run()
        print(set(in_threads(2, 2000, qae.run)) == {expected})
        iqae = IQAE(preparation, 1, -1, 0.01)
        counts = in_threads(4, 1000, lambda: iqae._measure(1, 1))
        print(len(counts), set(counts) <= {0, 1})
    """)
    assert (returncode, out, err) == (0, "True\n4000 True\n", "")


def test_probabilities_whose_reading_changes_their_dict_are_read_safely():
    # A machine of the user's may return any values: reading one may empty the dict it is in.
    returncode, out, err = run_script("""
        from pytarnix3.core import CPUQVM, QCircuit, RY
        from vorededo_zaz.QAE.QAE import QAE

        class Emptying:
            def __init__(self, value):
                self.value = value
            def __float__(self):
                probabilities.clear()
                return self.value

        class Result:
            def get_prob_dict(self, qubits):
                return probabilities

        class Machine(CPUQVM):
            def result(self):
                return Result()

        probabilities = {}
        qae = QAE(lambda q: QCircuit() << RY(q[0], 0.4), 1, -1, 0.3)
        qae.machine = Machine()
        for _ in range(100):
            probabilities.update({format(k, "03b"): Emptying(0.1 * k) for k in range(8)})
            estimate = qae.run()
        print(round(estimate, 12))
    """)
    assert (returncode, out, err) == (0, "0.5\n", "")


@pytest.mark.parametrize("value, error, message", [
    (10**400, OverflowError, "int too large to convert to float"),
    ("0.5", TypeError, "must be real number, not str"),
])
def test_probabilities_that_are_no_real_numbers_are_refused_as_float_refuses_them(value, error, message):
    class Result:
        def get_prob_dict(self, qubits):
            return {"000": value}

    class Machine(CPUQVM):
        def result(self):
            return Result()

    qae = QAE(hadamard_circuit, 1, -1, 0.3)
    qae.machine = Machine()
    with pytest.raises(error) as caught:
        qae.run()
    assert str(caught.value) == message


def test_a_reflected_qubit_list_that_the_users_gates_empty_is_read_as_a_loop_reads_it():
    # The Grover operator hands the list of reflected qubits to Z(t).control and then reads it
    # again for the second X layer: gates of the user's may keep it and empty it meanwhile.
    # The layer then ends, as `for q in reflected` would; read as an array it read freed items.
    returncode, out, err = run_script("""
        from pytarnix3.core import QCircuit, RY, X, Z
        from vorededo_zaz.QAE import QAE as module

        kept = []

        class Remembering:
            def __init__(self, gate):
                self.gate = gate
            def control(self, qubits):
                kept.append(qubits)
                return self.gate.control(qubits)
            def __rlshift__(self, circuit):
                return circuit << self.gate

        def emptying_x(q):
            for qubits in kept:
                qubits.clear()
            return X(q)

        module.Z, module.X = lambda q: Remembering(Z(q)), emptying_x
        qae = module.QAE(lambda q: QCircuit() << RY(q[0], 0.4), 4, -1, 0.3)
        lines = str(qae._Q_cir([0, 1, 2, 3])).splitlines()[1:]
        print([line.split()[0] for line in lines].count("X"))
    """)
    assert (returncode, out, err) == (0, "4\n", "")
