"""CPUQVM: exact results of unmeasured programs, sampling of measured ones, mid-circuit
measurement, full_amplitude_measure, and refusal of bad input."""
import numpy as np
import pytest
from scipy.stats import binom, chi2

from pytarnix3.core import CNOT, CPUQVM, RX, RY, RZ, SWAP, H, QProg, X, measure, set_random_seed

from child_interpreter import run_script
from dense_reference import random_circuit
from raising_numbers import (ERRORS, IndexReturnsStr, RaisingAfter, exit_through, integer_raising,
                             no_match_as_without_conversions, raises_the_callers_error)
from thread_counts import outputs_with_thread_counts

SHOTS = 20000


def run(prog, shots=1):
    qvm = CPUQVM()
    qvm.run(prog, shots)
    return qvm.result()


def chi_square(counts, probabilities, shots):
    """Pearson's statistic of observed counts against a distribution over the same keys."""
    assert set(counts) <= {k for k, p in probabilities.items() if p > 0}
    return sum((counts.get(k, 0) - shots * p) ** 2 / (shots * p) for k, p in probabilities.items() if p > 0)


def fits(counts, probabilities, shots):
    """True unless the counts reject the distribution at the 1e-9 level."""
    dof = sum(p > 0 for p in probabilities.values()) - 1
    statistic = chi_square(counts, probabilities, shots)
    return dof == 0 or statistic < chi2.ppf(1 - 1e-9, dof)


def product_distribution(p_one):
    """Keys over qubits 0..n-1 (last character qubit 0) of independent bits, P(bit k = 1) = p_one[k]."""
    n = len(p_one)
    out = {}
    for value in range(2**n):
        bits = [(value >> k) & 1 for k in range(n)]
        out[format(value, f"0{n}b")] = float(np.prod([p if b else 1 - p for p, b in zip(p_one, bits)]))
    return out


def rotated_register(p_one):
    """QProg on len(p_one) qubits, qubit k reading 1 with probability p_one[k]."""
    prog = QProg(len(p_one))
    for k, p in enumerate(p_one):
        prog << RY(k, 2 * np.arcsin(np.sqrt(p)))
    return prog


class TestExactResults:
    def test_key_layout(self):
        result = run(QProg(2) << X(0))
        assert list(result.get_prob_dict([0, 1]).items()) == [("00", 0.0), ("01", 1.0), ("10", 0.0), ("11", 0.0)]
        assert result.get_prob_list([0, 1]) == [0.0, 1.0, 0.0, 0.0]
        assert list(result.get_prob_dict([1, 0])) == ["00", "01", "10", "11"]
        assert result.get_prob_dict([1, 0])["10"] == 1.0
        assert result.get_prob_list([1, 0]) == [0.0, 0.0, 1.0, 0.0]

    def test_without_a_list_every_qubit_is_read(self):
        result = run(QProg(3) << X(2))
        assert result.get_prob_dict() == {format(v, "03b"): float(v == 4) for v in range(8)}
        assert type(result.get_prob_dict()) is dict and type(result.get_prob_list()) is list

    @pytest.mark.parametrize("qubits", [[0], [2], [3, 1], [0, 2, 3], [3, 2, 1, 0]])
    def test_marginals_of_any_qubits_in_any_order(self, qubits):
        p_one = [0.1, 0.35, 0.6, 0.85]
        result = run(rotated_register(p_one))
        expected = product_distribution([p_one[q] for q in qubits])
        got = result.get_prob_dict(qubits)
        assert list(got) == list(expected)
        np.testing.assert_allclose(list(got.values()), list(expected.values()), atol=1e-12)
        np.testing.assert_allclose(result.get_prob_list(qubits), list(expected.values()), atol=1e-12)

    @pytest.mark.parametrize("shots", [0, 1, 1000], ids=str)
    def test_results_are_exact_whatever_the_shot_count(self, shots):
        result = run(QProg(1) << RY(0, 1.0), shots)
        np.testing.assert_allclose(result.get_prob_list([0]), [np.cos(0.5) ** 2, np.sin(0.5) ** 2], atol=1e-15)

    def test_an_unmeasured_run_draws_no_random_number(self):
        numpy_state = np.random.get_state()
        measured = rotated_register([0.3, 0.5]) << measure([0, 1], [0, 1])
        set_random_seed(5)
        run(rotated_register([0.3, 0.5]), 1000)
        after_exact_run = run(measured, 100).get_counts()
        set_random_seed(5)
        assert run(measured, 100).get_counts() == after_exact_run
        after = np.random.get_state()
        assert after[0] == numpy_state[0] and np.array_equal(after[1], numpy_state[1])
        assert after[2:] == numpy_state[2:]

    def test_get_counts_needs_a_measured_program(self):
        with pytest.raises(ValueError) as e:
            run(QProg(1)).get_counts()
        assert str(e.value) == "get_counts: the program has no measurement, so nothing was sampled"


class TestSampling:
    P_ONE = [0.1, 0.3, 0.6]

    def sampled(self, shots=SHOTS, seed=1):
        set_random_seed(seed)
        return run(rotated_register(self.P_ONE) << measure([0, 1, 2], [0, 1, 2]), shots)

    def test_frequencies_fit_the_distribution_and_reject_a_wrong_one(self):
        counts = self.sampled().get_counts()
        assert fits(counts, product_distribution(self.P_ONE), SHOTS)
        assert not fits(counts, product_distribution(self.P_ONE[::-1]), SHOTS)
        assert not fits(counts, product_distribution([0.12, 0.3, 0.6]), SHOTS)

    def test_counts_are_ints_of_observed_outcomes_in_ascending_order(self):
        result = self.sampled()
        counts, probs = result.get_counts(), result.get_prob_dict()
        assert list(counts) == sorted(counts) and all(type(c) is int and c > 0 for c in counts.values())
        assert sum(counts.values()) == SHOTS
        assert probs == {k: c / SHOTS for k, c in counts.items()}

    def test_listed_qubits_are_read_from_their_classical_bits(self):
        result = self.sampled()
        counts = result.get_counts()
        marginal = result.get_prob_dict([2, 0])
        merged_counts = {}
        for key, c in counts.items():
            sub = key[-3] + key[-1]  # qubit 0 last, qubit 2 first of the listed pair
            merged_counts[sub[::-1]] = merged_counts.get(sub[::-1], 0) + c
        expected = {k: c / SHOTS for k, c in sorted(merged_counts.items())}
        assert marginal == expected
        assert result.get_prob_list([2, 0]) == [expected.get(format(v, "02b"), 0.0) for v in range(4)]

    def test_entangled_outcomes_stay_together(self):
        set_random_seed(2)
        counts = run(QProg(2) << H(0) << CNOT(0, 1) << measure([0, 1], [0, 1]), 1000).get_counts()
        assert set(counts) == {"00", "11"}

    def test_classical_bits_follow_the_pairing(self):
        prog = QProg(3) << X(0) << measure([0, 2], [2, 0])
        assert run(prog, 10).get_counts() == {"10": 10}  # classical bit 2 holds qubit 0, bit 0 holds qubit 2

    def test_without_a_list_the_measured_classical_bits_are_read_in_their_order(self):
        # Classical bits 0 and 3 hold qubits 0 and 2; qubit 1 and bits 1 and 2 have no part.
        result = run(QProg(3) << X(0) << measure([0, 2], [0, 3]), 10)
        assert (result.get_prob_dict(), result.get_prob_list()) == ({"01": 1.0}, [0.0, 1.0, 0.0, 0.0])

    @pytest.mark.parametrize("seed", [0, 17, 2**63, 2**64 - 1])
    def test_a_seeded_run_repeats_exactly(self, seed):
        assert self.sampled(1000, seed).get_counts() == self.sampled(1000, seed).get_counts()

    def test_different_seeds_give_different_samples(self):
        assert self.sampled(1000, 1).get_counts() != self.sampled(1000, 2).get_counts()

    @pytest.mark.parametrize("seed", range(6))
    def test_a_one_shot_run_gives_its_outcome_as_first_key(self, seed):
        result = self.sampled(1, seed)
        counts = result.get_counts()
        assert len(counts) == 1 and list(counts.values()) == [1]
        assert next(iter(result.get_prob_dict())) == next(iter(counts))
        assert result.get_prob_dict() == {next(iter(counts)): 1.0}

    def test_sampling_leaves_numpy_generator_alone(self):
        before = np.random.get_state()
        self.sampled(1000)
        after = np.random.get_state()
        assert np.array_equal(after[1], before[1]) and after[2:] == before[2:]

    def test_zero_shots_observe_nothing(self):
        result = self.sampled(0)
        assert (result.get_counts(), result.get_prob_dict()) == ({}, {})

    # Ten measured qubits, four possible outcomes among 1024: fewer shots than outcomes
    # and more shots than outcomes are drawn differently.
    @pytest.mark.parametrize("shots", [1, 300, 1024, 1025, SHOTS], ids=str)
    def test_only_possible_outcomes_are_drawn_with_their_frequencies(self, shots):
        prog = QProg(10) << X(3) << X(9) << RY(0, 1.0) << H(6) << measure(list(range(10)), list(range(10)))
        set_random_seed(shots)
        counts = run(prog, shots).get_counts()
        c, s = np.cos(0.5) ** 2, np.sin(0.5) ** 2
        expected = {"1000001000": c / 2, "1000001001": s / 2, "1001001000": c / 2, "1001001001": s / 2}
        assert set(counts) <= set(expected) and sum(counts.values()) == shots
        assert fits(counts, expected, shots)

    def test_huge_shot_counts_need_no_memory_per_shot(self):
        shots = 2**40
        set_random_seed(4)
        result = run(QProg(3) << RY(0, 1.0) << H(1) << measure([0, 1, 2], [0, 1, 2]), shots)
        counts = result.get_counts()
        c, s = np.cos(0.5) ** 2, np.sin(0.5) ** 2
        expected = {"000": c / 2, "001": s / 2, "010": c / 2, "011": s / 2}
        assert list(counts) == list(expected) and sum(counts.values()) == shots
        np.testing.assert_allclose(list(result.get_prob_dict().values()), list(expected.values()), rtol=1e-5)

    # A mean count of 10 is drawn by inversion, one of 300 by rejection.
    @pytest.mark.parametrize("p_one", [0.01, 0.3])
    def test_counts_of_repeated_runs_follow_the_binomial_distribution(self, p_one):
        shots, runs = 1000, 4000
        prog = rotated_register([p_one]) << measure(0, 0)
        qvm = CPUQVM()
        set_random_seed(9)
        ones = []
        for _ in range(runs):
            qvm.run(prog, shots)
            ones.append(qvm.result().get_counts().get("1", 0))
        observed, expected = pooled(np.bincount(ones, minlength=shots + 1),
                                    runs * binom.pmf(range(shots + 1), shots, p_one))
        assert fits(dict(enumerate(observed)), dict(enumerate(expected / runs)), runs)


def pooled(observed, expected, least=5.0):
    """Observed and expected counts of consecutive values pooled into bins that each expect at
    least `least` (the last bin takes what is left), as Pearson's test needs."""
    bins_observed, bins_expected = [0], [0.0]
    for o, e in zip(observed, expected):
        if bins_expected[-1] >= least:
            bins_observed.append(0)
            bins_expected.append(0.0)
        bins_observed[-1] += o
        bins_expected[-1] += e
    if bins_expected[-1] < least and len(bins_expected) > 1:
        bins_observed[-2] += bins_observed.pop()
        bins_expected[-2] += bins_expected.pop()
    return np.array(bins_observed), np.array(bins_expected)


# One qubit that reads 1 with probability sin(0.35)^2, sampled in a fresh interpreter: the
# library's binomial draw never returned from 2^62 shots on.
HUGE_SHOT_COUNTS = """
    import math
    from pytarnix3.core import CPUQVM, QProg, RY, measure, set_random_seed
    qvm = CPUQVM()
    prog = QProg(1) << RY(0, 0.7) << measure(0, 0)
    p = math.sin(0.35) ** 2
    set_random_seed(6)

    # The count of ones in a run of `shots` and its standard score; checks the total.
    def ones_and_score(shots):
        qvm.run(prog, shots)
        counts = qvm.result().get_counts()
        assert sum(counts.values()) == shots, counts
        return counts["1"], (counts["1"] - shots * p) / math.sqrt(shots * p * (1 - p))
"""


def test_every_shot_count_up_to_the_largest_is_split_in_full():
    returncode, out, err = run_script(HUGE_SHOT_COUNTS, """
        print([abs(ones_and_score(shots)[1]) < 6 for shots in (2**62 - 1, 2**62, 2**62 + 1, 2**63 - 1)])
    """)
    assert (returncode, out, err) == (0, "[True, True, True, True]\n", "")


def test_huge_shot_counts_are_drawn_exactly():
    """64 runs of 2^62 + 1 shots: standard scores of mean 0 and variance 1, and counts of every
    residue modulo 64, where a draw in doubles gives multiples of a power of two."""
    returncode, out, err = run_script(HUGE_SHOT_COUNTS, """
        ones, scores = zip(*(ones_and_score(2**62 + 1) for _ in range(64)))
        mean = sum(scores) / 64
        variance = sum((s - mean) ** 2 for s in scores) / 63
        print(abs(mean) < 1, 0.3 < variance < 2.5, len({count % 64 for count in ones}) > 16)
    """)
    assert (returncode, out, err) == (0, "True True True\n", "")


# A qubit that reads `rare` (1 or 0) with a probability of 5e-17 or 1e-13, sampled 2^63 - 1
# times: some 461 or 922,337 rare outcomes a run. The count must not be lost to rounding,
# where the last sampling splits the shots over a state's outcomes (the likely outcome may
# come before the rare one, or stand in another stretch of 4096 outcomes) or over a table
# of some qubits' outcomes, nor where a measurement that a later gate depends on splits
# them between its two branches. Each program: how it is built from the angle, and the
# classical bit that holds the qubit's first reading.
RARE_OUTCOME_PROGRAMS = {
    "RY then measure": (lambda t: QProg(1) << RY(0, t) << measure(0, 0), 0),
    "measure, then H on another qubit and measure it":
        (lambda t: QProg(2) << RY(0, t) << measure(0, 0) << H(1) << measure(1, 1), 0),
    "measure, then X on the measured qubit": (lambda t: QProg(1) << RY(0, t) << measure(0, 0) << X(0), 0),
    "measure, then H on it and measure it again":
        (lambda t: QProg(1) << RY(0, t) << measure(0, 0) << H(0) << measure(0, 1), 0),
    "the highest of 13 qubits, all measured":
        (lambda t: QProg(13) << RY(12, t) << measure(list(range(13)), list(range(13))), 12),
    "one of two qubits measured": (lambda t: QProg(2) << H(0) << RY(1, t) << measure(1, 0), 0),
}


@pytest.mark.parametrize("p", [5e-17, 1e-13], ids=str)
@pytest.mark.parametrize("rare", [1, 0])
@pytest.mark.parametrize("case", RARE_OUTCOME_PROGRAMS)
def test_a_rare_outcome_keeps_its_share_of_the_largest_shot_count(case, rare, p):
    make, cbit = RARE_OUTCOME_PROGRAMS[case]
    theta = 2 * (np.arcsin if rare else np.arccos)(np.sqrt(p))
    shots, runs = 2**63 - 1, 200
    expected = runs * shots * run(QProg(1) << RY(0, theta)).get_prob_list([0])[rare]
    prog, qvm, total = make(theta), CPUQVM(), 0
    for seed in range(runs):
        set_random_seed(seed)
        qvm.run(prog, shots)
        counts = qvm.result().get_counts()
        assert sum(counts.values()) == shots
        total += sum(c for key, c in counts.items() if key[-1 - cbit] == str(rare))
    assert abs(total - expected) < 5 * np.sqrt(expected), (total, expected)


def test_outcomes_over_several_stretches_fit_the_distribution():
    """14 qubits, more shots than outcomes: the shots are split over four stretches of 4096
    outcomes, then within each."""
    p_one = [0.5] * 11 + [0.2, 0.6, 0.35]
    shots = 4 * 10**6
    set_random_seed(12)
    counts = run(rotated_register(p_one) << measure(list(range(14)), list(range(14))), shots).get_counts()
    assert sum(counts.values()) == shots and list(counts) == sorted(counts)
    assert fits(counts, product_distribution(p_one), shots)
    assert not fits(counts, product_distribution(p_one[:11] + [0.2, 0.6, 0.36]), shots)


# Mid-circuit measurement: H, measure, H, measure of one qubit gives four equally likely
# outcomes; ignoring the collapse would give "00" every time.
MID_CIRCUIT = {
    "measure, H, measure": (lambda: QProg(1) << H(0) << measure(0, 0) << H(0) << measure(0, 1),
                            {"00": 0.25, "01": 0.25, "10": 0.25, "11": 0.25}),
    "measure, CNOT, X, measure": (
        lambda: QProg(2) << RY(0, 1.0) << measure(0, 0) << CNOT(0, 1) << X(0) << measure(0, 1) << measure(1, 2),
        {"010": np.cos(0.5) ** 2, "101": np.sin(0.5) ** 2}),
    "measured control": (lambda: QProg(2) << H(0) << measure(0, 0) << H(1).control(0) << measure(1, 1),
                         {"00": 0.5, "01": 0.25, "11": 0.25}),
    "swap after measure": (lambda: QProg(2) << RX(0, 2.0) << measure(0, 0) << SWAP(0, 1) << measure([0, 1], [1, 2]),
                           {"000": np.cos(1.0) ** 2, "101": np.sin(1.0) ** 2}),
}


class TestClassicalBitsWrittenAgain:
    def test_a_qubit_reads_from_its_latest_classical_bit_still_holding_its_outcome(self):
        # qubit 0 (always 0) goes to bits 0 and 1; qubit 1 (always 1) then overwrites bit 1
        result = run(QProg(2) << X(1) << measure([0, 0, 1], [0, 1, 1]), 10)
        assert result.get_counts() == {"10": 10}
        assert result.get_prob_dict([0]) == {"0": 1.0}
        assert result.get_prob_dict([1, 0]) == {"01": 1.0}

    def test_a_qubit_whose_every_classical_bit_was_overwritten_is_refused(self):
        result = run(QProg(2) << X(1) << measure(0, 0) << measure(1, 0), 10)
        assert result.get_counts() == {"1": 10}
        for name, read in [("get_prob_dict", lambda: result.get_prob_dict([0])),
                           ("get_prob_list", lambda: result.get_prob_list([1, 0]))]:
            with pytest.raises(ValueError) as e:
                read()
            assert str(e.value) == f"{name}: qubit 0 is not readable: a later measurement of another qubit " \
                                   "overwrote its classical bit"


@pytest.mark.parametrize("case", MID_CIRCUIT)
def test_mid_circuit_measurement_is_simulated_shot_by_shot(case):
    make, expected = MID_CIRCUIT[case]
    set_random_seed(3)
    counts = run(make(), SHOTS).get_counts()
    assert fits(counts, expected, SHOTS)


@pytest.mark.parametrize("case", MID_CIRCUIT)
def test_full_amplitude_measure_is_exact_also_after_mid_circuit_measurement(case):
    make, expected = MID_CIRCUIT[case]
    width = len(next(iter(expected)))
    got = CPUQVM().full_amplitude_measure(make(), 100)
    assert list(got) == [format(v, f"0{width}b") for v in range(2**width)]
    np.testing.assert_allclose([got[k] for k in got], [expected.get(k, 0.0) for k in got], atol=1e-12)


def random_measured_program(seed, n=4, rounds=4):
    """Random circuits, each followed by a measurement of a random qubit into a random
    classical bit, then a last circuit and two measurements: the program and its steps,
    ("gates", matrix) or ("measure", qubit, cbit), for the reference."""
    rng = np.random.default_rng(seed)
    prog, steps = QProg(n), []
    for _ in range(rounds):
        circuit, matrix = random_circuit(rng, n, 8)
        q, c = (int(x) for x in rng.integers(n, size=2))
        prog << circuit << measure(q, c)
        steps += [("gates", matrix), ("measure", q, c)]
    circuit, matrix = random_circuit(rng, n, 8)
    qubits, cbits = [int(x) for x in rng.permutation(n)[:2]], [int(x) for x in rng.integers(n, size=2)]
    prog << circuit << measure(qubits, cbits)
    steps += [("gates", matrix)] + [("measure", q, c) for q, c in zip(qubits, cbits)]
    return prog, steps


def record_distribution(n, steps):
    """The exact probability of every value of the measured classical bits, every outcome of
    every measurement followed with dense numpy states (keys: last character the lowest bit)."""
    index = np.arange(2**n)
    branches = [(np.eye(2**n, dtype=complex)[0], 1.0, {})]  # (state, probability, classical bits)
    for step in steps:
        if step[0] == "gates":
            branches = [(step[1] @ state, p, bits) for state, p, bits in branches]
            continue
        _, q, c = step
        followed = []
        for state, p, bits in branches:
            for outcome in (0, 1):
                kept = np.where(((index >> q) & 1) == outcome, state, 0)
                p_outcome = np.vdot(kept, kept).real
                if p_outcome > 1e-15:
                    followed.append((kept / np.sqrt(p_outcome), p * p_outcome, {**bits, c: outcome}))
        branches = followed
    cbits = sorted({step[2] for step in steps if step[0] == "measure"}, reverse=True)
    out = {format(v, f"0{len(cbits)}b"): 0.0 for v in range(2 ** len(cbits))}
    for _, p, bits in branches:
        out["".join(str(bits[c]) for c in cbits)] += p
    return out


class TestMeasuredProgramsAgainstTheReference:
    """Measurements in the middle of random circuits, classical bits written again."""

    @pytest.mark.parametrize("seed", range(6))
    def test_full_amplitude_measure_gives_every_record_its_probability(self, seed):
        prog, steps = random_measured_program(seed)
        expected = record_distribution(4, steps)
        got = CPUQVM().full_amplitude_measure(prog, 1)
        assert list(got) == list(expected)
        np.testing.assert_allclose(list(got.values()), list(expected.values()), atol=1e-10)

    @pytest.mark.parametrize("seed", range(6))
    def test_sampled_records_fit_the_probabilities(self, seed):
        prog, steps = random_measured_program(seed)
        expected = record_distribution(4, steps)
        set_random_seed(seed)
        counts = run(prog, SHOTS).get_counts()
        assert sum(counts.values()) == SHOTS and list(counts) == sorted(counts)
        assert fits(counts, expected, SHOTS)

    def test_huge_shot_counts_simulate_each_branch_once(self):
        prog = QProg(2) << H(0) << measure(0, 0) << CNOT(0, 1) << H(0) << measure([0, 1], [1, 2])
        shots = 2**40
        set_random_seed(8)
        counts = run(prog, shots).get_counts()
        assert list(counts) == ["000", "010", "101", "111"] and sum(counts.values()) == shots
        np.testing.assert_allclose([c / shots for c in counts.values()], [0.25] * 4, rtol=1e-5)


THREAD_SCRIPT = """
from pytarnix3.core import CPUQVM, CNOT, H, QProg, RY, measure, set_random_seed
n = 15
prog = QProg(n)
for q in range(n):
    prog << RY(q, 0.1 + 0.2 * q)
prog << measure(3, 0) << CNOT(3, 14) << measure(14, 1) << H(14) << CNOT(14, 0) << measure(list(range(6)), list(range(2, 8)))
print([p.hex() for p in CPUQVM().full_amplitude_measure(prog, 1).values()])
set_random_seed(5)
qvm = CPUQVM()
qvm.run(prog, 100000)
print(qvm.result().get_counts())
"""


def test_measured_results_do_not_depend_on_the_thread_count():
    single, several = outputs_with_thread_counts(THREAD_SCRIPT)
    assert single == several


class TestFullAmplitudeMeasure:
    @pytest.mark.parametrize("theta", [0.0, 0.3, 1.7, np.pi])
    def test_its_one_entry_is_the_probability_of_measuring_one(self, theta):
        got = CPUQVM().full_amplitude_measure(QProg(2) << RY(1, theta) << measure(1, 0), 1000)
        assert list(got) == ["0", "1"]
        assert abs(got["1"] - np.sin(theta / 2) ** 2) < 1e-15 and abs(got["0"] - np.cos(theta / 2) ** 2) < 1e-15

    def test_keys_are_the_measured_classical_bits(self):
        prog = rotated_register([0.2, 0.7, 0.4]) << measure([2, 0], [0, 3])
        got = CPUQVM().full_amplitude_measure(prog, 1)
        expected = {"00": 0.6 * 0.8, "01": 0.4 * 0.8, "10": 0.6 * 0.2, "11": 0.4 * 0.2}
        assert list(got) == list(expected)
        np.testing.assert_allclose(list(got.values()), list(expected.values()), atol=1e-12)

    def test_an_unmeasured_program_gives_every_qubit(self):
        got = CPUQVM().full_amplitude_measure(QProg(2) << H(0) << CNOT(0, 1), 10)
        np.testing.assert_allclose(list(got.values()), [0.5, 0, 0, 0.5], atol=1e-15)
        assert list(got) == ["00", "01", "10", "11"]

    def test_it_draws_no_random_number(self):
        prog = rotated_register([0.3]) << measure(0, 0)
        set_random_seed(9)
        CPUQVM().full_amplitude_measure(prog, 100)
        first = run(prog, 100).get_counts()
        set_random_seed(9)
        assert run(prog, 100).get_counts() == first


BAD_RUNS = [
    (lambda: CPUQVM().run(QProg(1) << measure(0, 0), -1), ValueError, "run: the shot count must be non-negative, got -1"),
    (lambda: CPUQVM().run(QProg(1) << measure(0, 0), shots=-5), ValueError,
     "run: the shot count must be non-negative, got -5"),
    (lambda: CPUQVM().full_amplitude_measure(QProg(1) << measure(0, 0), -1), ValueError,
     "full_amplitude_measure: the shot count must be non-negative, got -1"),
    # a program without measurement ignores the shot count, but not a negative one
    (lambda: CPUQVM().run(QProg(1), -1), ValueError, "run: the shot count must be non-negative, got -1"),
    (lambda: CPUQVM().full_amplitude_measure(QProg(1), -1), ValueError,
     "full_amplitude_measure: the shot count must be non-negative, got -1"),
    (lambda: CPUQVM().run(QProg(1) << measure(0, 0), 2**63), ValueError,
     "run: the shot count must be at most 9223372036854775807, got 9223372036854775808"),
    (lambda: set_random_seed(-1), ValueError, "set_random_seed: the seed must be non-negative, got -1"),
    (lambda: set_random_seed(2**64), ValueError,
     "set_random_seed: the seed must be at most 18446744073709551615, got 18446744073709551616"),
    # beyond the digits the interpreter converts to text, an integer is named by its size
    (lambda: CPUQVM().run(QProg(1) << measure(0, 0), 10**5000), ValueError,
     "run: the shot count must be at most 9223372036854775807, got an integer of 16610 bits"),
    (lambda: CPUQVM().run(QProg(1) << measure(0, 0), -10**5000), ValueError,
     "run: the shot count must be non-negative, got a negative integer of 16610 bits"),
    (lambda: set_random_seed(10**5000), ValueError,
     "set_random_seed: the seed must be at most 18446744073709551615, got an integer of 16610 bits"),
    (lambda: set_random_seed(-10**5000), ValueError,
     "set_random_seed: the seed must be non-negative, got a negative integer of 16610 bits"),
    (lambda: run(QProg(2)).get_prob_list([0, 2**70]), IndexError,
     "get_prob_list: qubit 1180591620717411303424 is not in the program's 2-qubit register"),
    (lambda: run(QProg(2)).get_prob_list([0, 10**5000]), IndexError,
     "get_prob_list: qubit index of 16610 bits is not in the program's 2-qubit register"),
    (lambda: run(QProg(2)).get_prob_dict([-10**5000]), IndexError,
     "get_prob_dict: negative qubit index of 16610 bits is not in the program's 2-qubit register"),
    (lambda: run(QProg(2) << measure(0, 0), 5).get_prob_dict([10**5000]), IndexError,
     "get_prob_dict: qubit index of 16610 bits is not in the program's 2-qubit register"),
    (lambda: CPUQVM().result(), ValueError, "result: the machine has not run a program yet"),
    (lambda: run(QProg(2)).get_prob_dict([0, 2]), IndexError,
     "get_prob_dict: qubit 2 is not in the program's 2-qubit register"),
    (lambda: run(QProg(2)).get_prob_list([-1]), IndexError,
     "get_prob_list: qubit -1 is not in the program's 2-qubit register"),
    (lambda: run(QProg(2)).get_prob_dict([1, 1]), ValueError, "get_prob_dict: qubit 1 is listed more than once"),
    (lambda: run(QProg(2) << measure(0, 0), 5).get_prob_dict([1]), ValueError,
     "get_prob_dict: qubit 1 is not measured"),
    (lambda: run(QProg(2) << measure(0, 0), 5).get_prob_dict([3]), IndexError,
     "get_prob_dict: qubit 3 is not in the program's 2-qubit register"),
    (lambda: measure([0, 1], [0]), ValueError, "measure: 2 qubit(s) but 1 classical bit(s)"),
    (lambda: measure([0], [0, 1]), ValueError, "measure: 1 qubit(s) but 2 classical bit(s)"),
    (lambda: measure(-1, 0), ValueError, "measure: qubit index must be non-negative, got -1"),
    (lambda: measure([0, 1], [0, -2]), ValueError, "measure: classical bit index must be non-negative, got -2"),
    # every classical bit of a program fits one record of a run: bits 0 to 61
    (lambda: measure(0, 2**30), ValueError, "measure: classical bit index must be at most 61, got 1073741824"),
    (lambda: measure([0, 1], [61, 62]), ValueError, "measure: classical bit index must be at most 61, got 62"),
    (lambda: measure(2**31, 0), ValueError, "measure: qubit index must be at most 2147483647, got 2147483648"),
    (lambda: QProg(-1), ValueError, "QProg: the number of qubits must be non-negative, got -1"),
    (lambda: QProg(2**40), ValueError, "QProg: the number of qubits must be at most 2147483647, got 1099511627776"),
]


@pytest.mark.parametrize("call, error, message", BAD_RUNS)
def test_bad_input_gives_a_clear_exception(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message


# Calls that convert an integer argument: shot counts, seeds and the qubits read out (a list
# that may be None, converted apart from nanobind's own caster of an optional).
INTEGER_ARGUMENTS = {
    "run shots": lambda x: CPUQVM().run(QProg(1), x),
    "run shots by keyword": lambda x: CPUQVM().run(QProg(1) << measure(0, 0), shots=x),
    "full_amplitude_measure shots": lambda x: CPUQVM().full_amplitude_measure(QProg(1), x),
    "set_random_seed": lambda x: set_random_seed(x),
    "get_prob_list qubit": lambda x: run(QProg(2)).get_prob_list([0, x]),
    "get_prob_list qubit of a tuple": lambda x: run(QProg(2)).get_prob_list((x,)),
    "get_prob_dict qubit": lambda x: run(QProg(2) << measure(0, 0), 5).get_prob_dict([x]),
}


@ERRORS
@pytest.mark.parametrize("call", INTEGER_ARGUMENTS.values(), ids=INTEGER_ARGUMENTS)
def test_an_error_of_the_arguments_own_conversion_reaches_the_caller(call, error):
    raises_the_callers_error(call, integer_raising(error), error)


@pytest.mark.parametrize("call", INTEGER_ARGUMENTS.values(), ids=INTEGER_ARGUMENTS)
def test_a_type_error_of_the_arguments_own_conversion_makes_it_no_match(call):
    no_match_as_without_conversions(call, integer_raising(TypeError))


@pytest.mark.parametrize("call, message", [
    (lambda: CPUQVM().run(QProg(1), IndexReturnsStr()),
     "run(): incompatible function arguments. The following argument types are supported:\n"
     "    1. run(self, prog: pytarnix3.core.QProg, shots: int = 1) -> None\n\n"
     "Invoked with types: pytarnix3.core.CPUQVM, pytarnix3.core.QProg, raising_numbers.IndexReturnsStr"),
    (lambda: run(QProg(1)).get_prob_dict([IndexReturnsStr()]),
     "get_prob_dict(): incompatible function arguments. The following argument types are supported:\n"
     "    1. get_prob_dict(self, qubits: collections.abc.Sequence[int] | None = None) -> dict\n\n"
     "Invoked with types: pytarnix3.core.QResult, list"),
], ids=["shots", "read-out qubits"])
def test_an_index_returning_a_str_makes_the_argument_no_match(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_read_out_qubits_offering_no_conversion_are_of_the_wrong_type():
    with pytest.raises(TypeError) as e:
        run(QProg(1)).get_prob_list(["0"])
    assert str(e.value) == (
        "get_prob_list(): incompatible function arguments. The following argument types are supported:\n"
        "    1. get_prob_list(self, qubits: collections.abc.Sequence[int] | None = None) -> list\n\n"
        "Invoked with types: pytarnix3.core.QResult, list")


# Reads of the qubits of a 2-qubit register where qubit 1 alone is set.
QUBIT_READS = {
    "get_prob_list": lambda qubits: run(QProg(2) << X(1)).get_prob_list(qubits),
    "get_prob_dict": lambda qubits: run(QProg(2) << X(1)).get_prob_dict(qubits),
}


@pytest.mark.parametrize("error", [ValueError, KeyboardInterrupt])
@pytest.mark.parametrize("read", QUBIT_READS.values(), ids=QUBIT_READS)
def test_an_error_of_the_qubit_sequences_item_access_reaches_the_caller(read, error):
    raises_the_callers_error(read, RaisingAfter([1], error), error)


@pytest.mark.parametrize("read", QUBIT_READS.values(), ids=QUBIT_READS)
def test_an_index_error_of_the_item_access_ends_the_qubit_sequence(read):
    assert read(RaisingAfter([1], IndexError)) == read([1])


@pytest.mark.parametrize("read", QUBIT_READS.values(), ids=QUBIT_READS)
def test_a_type_error_of_the_item_access_makes_the_qubit_sequence_no_match(read):
    no_match_as_without_conversions(read, RaisingAfter([1], TypeError))


@pytest.mark.parametrize("call", ["qvm.run(QProg(1), Exits())", "qvm.result().get_prob_list([Exits()])",
                                  "qvm.result().get_prob_dict([0, Exits()])"],
                         ids=["shots", "get_prob_list qubits", "get_prob_dict qubits"])
def test_sys_exit_in_a_conversion_ends_the_interpreter_with_its_code(call):
    setup = """
        from pytarnix3.core import CPUQVM, QProg
        qvm = CPUQVM()
        qvm.run(QProg(2), 1)
    """
    assert exit_through(setup, call) == (7, "", "")


def non_finite_register(n, angle):
    """n qubits in superposition with a phase that is not finite on qubit 0."""
    prog = QProg(n)
    for q in range(n):
        prog << H(q)
    return prog << RZ(0, angle)


@pytest.mark.parametrize("angle", [np.nan, np.inf])
@pytest.mark.parametrize("make", [
    lambda angle: non_finite_register(2, angle) << measure([0, 1], [0, 1]),
    lambda angle: non_finite_register(10, angle) << measure(list(range(10)), list(range(10))),
    lambda angle: non_finite_register(11, angle) << measure(list(range(11)), list(range(11))),
    lambda angle: non_finite_register(3, angle) << measure(2, 0),
    lambda angle: non_finite_register(2, angle) << measure(0, 0) << H(0) << measure(0, 1),
], ids=["2 qubits", "10 qubits", "11 qubits", "one of three", "shot by shot"])
def test_a_state_that_is_not_finite_is_not_sampled(make, angle):
    with pytest.raises(ValueError) as e:
        CPUQVM().run(make(angle), 1024)
    assert str(e.value) == "cannot sample a state whose probabilities are not finite"


# A signal handler that looks at every list the collector knows of, while the list of 2^20
# probabilities is filled between interruption points: it must never find one with empty
# slots. (Whether the handler lands inside a fill depends on timing; it cannot fail here.)
LISTS_LOOKED_AT_WHILE_A_READ_OUT_IS_FILLED = """
import gc, signal
from pytarnix3.core import CPUQVM, H, QProg
n = 20
prog = QProg(n)
for q in range(n):
    prog << H(q)
qvm = CPUQVM()
qvm.run(prog, 1)
def look_at_every_list(signum, frame):
    for o in gc.get_objects():
        if type(o) is list and len(o) == 2**n:
            sum(1 for x in o if x is not None)
    signal.setitimer(signal.ITIMER_REAL, 0.002)
signal.signal(signal.SIGALRM, look_at_every_list)
signal.setitimer(signal.ITIMER_REAL, 0.002)
for _ in range(10):
    probs = qvm.result().get_prob_list()
signal.setitimer(signal.ITIMER_REAL, 0)
print(len(probs))
"""


def test_a_read_out_list_is_out_of_sight_until_it_is_filled():
    assert run_script(LISTS_LOOKED_AT_WHILE_A_READ_OUT_IS_FILLED) == (0, "1048576\n", "")
