"""The fast simulator engine (merged passes, per-shape kernels, cache-blocked sweeps, threads)
against the plain engine that applies gate after gate, and the read-out of results built on
the engine."""
import os
import random
import subprocess
import sys

import numpy as np
import pytest

from pytarnix3 import core
from pytarnix3.core import (CNOT, CPUQVM, CR, CZ, BARRIER, H, I, QCircuit, QProg, RX, RY, RZ,
                            SWAP, TOFFOLI, U1, U2, U3, X, Y, Z, measure, set_random_seed)
from pytarnix3.quantum_info import StateVector


def random_gate(rng, n):
    """A random gate of any kind on n >= 3 qubits, sometimes controlled or inverted."""
    q = rng.sample(range(n), 3)
    a = [rng.uniform(-4, 4) for _ in range(3)]
    makers = [
        lambda: H(q[0]), lambda: X(q[0]), lambda: Y(q[0]), lambda: Z(q[0]), lambda: I(q[0]),
        lambda: RX(q[0], a[0]), lambda: RY(q[0], a[0]), lambda: RZ(q[0], a[0]),
        lambda: U1(q[0], a[0]), lambda: U2(q[0], a[0], a[1]), lambda: U3(q[0], *a),
        lambda: CR(q[0], q[1], a[0]), lambda: CNOT(q[0], q[1]), lambda: CZ(q[0], q[1]),
        lambda: SWAP(q[0], q[1]), lambda: TOFFOLI(q[0], q[1], q[2]), lambda: BARRIER(q[:2]),
    ]
    gate = rng.choice(makers)()
    free = [k for k in range(n) if k not in q]
    if free and rng.random() < 0.3:
        gate = gate.control(rng.sample(free, rng.randint(1, min(2, len(free)))))
    if rng.random() < 0.3:
        gate = gate.dagger()
    return gate


def zz_ladder(a, b, angle, via=()):
    """CNOT(a, b) ... RZ(b) ... CNOT(a, b), optionally through a chain of further CNOTs."""
    c = QCircuit()
    chain = [a, *via, b]
    for x, y in zip(chain, chain[1:]):
        c << CNOT(x, y)
    c << RZ(b, angle)
    for x, y in reversed(list(zip(chain, chain[1:]))):
        c << CNOT(x, y)
    return c


def random_circuit(rng, n, size):
    """Random gates mixed with the shapes the engine merges: one-qubit chains and ladders."""
    c = QCircuit()
    for _ in range(size):
        pick = rng.random()
        if pick < 0.15:
            a, b = rng.sample(range(n), 2)
            c << zz_ladder(a, b, rng.uniform(-3, 3))
        elif pick < 0.25:
            q = rng.randrange(n)
            c << RZ(q, rng.uniform(-3, 3)) << RY(q, rng.uniform(-3, 3)) << U1(q, rng.uniform(-3, 3))
        else:
            c << random_gate(rng, n)
    if rng.random() < 0.3:
        c = c.dagger()
    return c


def on_engine(reference, compute):
    core._set_reference_engine(reference)
    try:
        return compute()
    finally:
        core._set_reference_engine(False)


def final_probabilities(circuit, n, qubits=None):
    prog = QProg(n)
    prog << circuit
    qvm = CPUQVM()
    qvm.run(prog, 1)
    return np.array(qvm.result().get_prob_list(qubits))


def evolved(circuit, n):
    return StateVector(n).evolve(circuit).ndarray()


def assert_engines_agree(circuit, n):
    """Probabilities of a run (which starts from |0...0>) and amplitudes of an evolved state."""
    for compute in (lambda: final_probabilities(circuit, n), lambda: evolved(circuit, n)):
        fast, plain = on_engine(False, compute), on_engine(True, compute)
        np.testing.assert_allclose(fast, plain, rtol=0, atol=1e-12)


def with_h_layer(n, body):
    c = QCircuit()
    for q in range(n):
        c << H(q)
    return c << body


def qaoa_layer(n, rng, edges):
    c = QCircuit()
    for q in range(n):
        c << H(q)
    for a, b in edges:
        c << zz_ladder(a, b, rng.uniform(-2, 2))
    for q in range(n):
        c << RZ(q, rng.uniform(-1, 1))
    for q in range(n):
        c << RX(q, rng.uniform(-1, 1))
    return c


def ring(n):
    return [(q, (q + 1) % n) for q in range(n)] + [(q, (q + n // 2) % n) for q in range(n // 2)]


@pytest.mark.parametrize("seed", range(24))
def test_random_circuits_agree_with_the_plain_engine(seed):
    rng = random.Random(seed)
    n = 3 + seed % 8  # 3 to 10 qubits
    assert_engines_agree(random_circuit(rng, n, 60), n)


def grover_iteration(n):
    c = QCircuit()
    for layer in (H, X):
        for q in range(n):
            c << layer(q)
    c << Z(n - 1).control(list(range(n - 1)))
    for layer in (X, H):
        for q in range(n):
            c << layer(q)
    return c


def controlled_ladder_circuit(n):
    """A ladder through a third qubit with controlled gates inside, also controlled by a
    qubit that carries a parity there."""
    c = QCircuit()
    c << H(0) << H(1) << RY(2, 0.4) << RX(n - 1, 0.9)
    c << CNOT(0, 1) << CNOT(1, 2) << RZ(2, 0.8).control(n - 1) << CR(n - 1, 2, 0.5) << U1(1, 0.3)
    c << CZ(1, n - 1) << RZ(n - 1, 0.6).control([2])
    c << CNOT(1, 2) << CNOT(0, 1)
    return c << H(2) << H(n - 1)


def unclosed_ladder_circuit(n):
    """CNOT-RZ without the closing CNOT: not diagonal, so it must not be merged as such."""
    c = QCircuit()
    for q in range(n):
        c << RY(q, 0.3 + 0.1 * q)
    c << CNOT(0, n - 1) << RZ(n - 1, 0.7) << CNOT(1, n - 1) << Z(n - 1) << H(n - 1)
    return c


def partial_layer_circuit(n):
    """One-qubit gates on some qubits only before the first two-qubit gate."""
    c = QCircuit()
    c << H(0) << RX(2, 0.5) << RX(2, -0.2) << Y(3) << H(n - 1) << H(n - 1)
    c << CZ(0, 2) << SWAP(3, n - 1).control(0) << TOFFOLI(0, 2, 1)
    return c


def released_in_groups_circuit(n):
    """One-qubit gates held on every qubit, then needed by later gates a few at a time."""
    c = QCircuit()
    c << H(0) << CNOT(0, n - 1)
    for q in range(n):
        c << RY(q, 0.2 + 0.1 * q) << RZ(q, 0.3 * q)
    c << CNOT(0, 1) << TOFFOLI(2, 3, 4) << CZ(5, 6) << SWAP(7, n - 1)
    return c


def controlled_phases(n, rng=None, count=60):
    """Diagonal gates with one or two added controls, some inverted, between an H layer and
    an RX layer (which turns the phases into probabilities)."""
    rng = rng or random.Random(n)
    c = with_h_layer(n, QCircuit())
    for _ in range(count):
        t, a, b = rng.sample(range(n), 3)
        angle = rng.uniform(-3, 3)
        if rng.random() < 0.6:
            gate = rng.choice([U1(t, angle), RZ(t, angle), Z(t)]).control(rng.sample([a, b], rng.randint(1, 2)))
        else:
            gate = rng.choice([CR(a, t, angle), CZ(a, t)]).control([b][:rng.randint(0, 1)])
        c << (gate.dagger() if rng.random() < 0.3 else gate)
    for q in range(n):
        c << RX(q, 0.3 + 0.1 * q)
    return c


def phases_across_low_and_high(n):
    """Controlled phases on two of the lowest qubits and one or two of the highest, so that
    one phase table serves several high qubits together."""
    rng = random.Random(n)
    c = with_h_layer(n, QCircuit())
    for _ in range(40):
        t, a = rng.sample([0, 1, 2, 3], 2)
        gate = rng.choice([U1(t, rng.uniform(-3, 3)), RZ(t, rng.uniform(-3, 3)), Z(t)])
        c << gate.control([a] + rng.sample([n - 3, n - 2, n - 1], rng.randint(1, 2)))
    for q in range(n):
        c << RX(q, 0.3 + 0.1 * q)
    return c


def qubo_oracle(variables, values, rng):
    """U1 on every value qubit, controlled by every variable qubit and by every pair of them."""
    c = QCircuit()
    for v in values:
        for k, i in enumerate(variables):
            c << U1(v, rng.uniform(-3, 3)).control(i)
            for j in variables[k + 1:]:
                c << U1(v, rng.uniform(-3, 3)).control([i, j])
    return c


def qubo_search_step(n):
    """An H layer, a QUBO oracle whose value qubits are the highest ones, and an RX layer."""
    c = with_h_layer(n, qubo_oracle(list(range(n - 4)), list(range(n - 4, n)), random.Random(n)))
    for q in range(n):
        c << RX(q, 0.2 * q)
    return c


def one_qubit_layers(n):
    """Layers of one-qubit gates on every qubit between entangling gates across the register."""
    c = QCircuit()
    for layer in range(3):
        for q in range(n):
            c << RY(q, 0.1 * q + layer) << RZ(q, 0.3 * layer - 0.05 * q)
        c << CNOT(layer, n - 1 - layer) << CZ(n - 2, layer) << SWAP(1, n - 1)
        for q in range(n):
            c << (H(q) if (q + layer) % 2 else RX(q, 0.7))
    return c


def diagonal_layer(n):
    c = QCircuit()
    for q in range(n):
        c << RZ(q, 0.2 * q) << U1(q, -0.1 * q)
    return c


STRUCTURES = {
    "QAOA layer": lambda n: qaoa_layer(n, random.Random(n), ring(n)),
    "two QAOA layers": lambda n: qaoa_layer(n, random.Random(1), ring(n)) << qaoa_layer(n, random.Random(2), ring(n)),
    "ladder through a chain of CNOTs": lambda n: with_h_layer(n, zz_ladder(0, n - 1, 0.9, via=(1, n // 2))),
    "ladder with controls inside": controlled_ladder_circuit,
    "unclosed ladder": unclosed_ladder_circuit,
    "Grover iteration": grover_iteration,
    "one-qubit chain": lambda n: QCircuit() << H(1) << RZ(1, 0.3) << RY(1, 0.2) << RZ(1, -0.3) << X(1) << CNOT(1, 0),
    "one-qubit gates on some qubits": partial_layer_circuit,
    "one-qubit gates needed a few at a time": released_in_groups_circuit,
    "one-qubit diagonals on every qubit": lambda n: (
        with_h_layer(n, QCircuit() << CZ(0, n - 1) << CNOT(1, n - 2)) << diagonal_layer(n) << CNOT(0, 1) << H(n - 1)),
    "controlled phases": controlled_phases,
    "QUBO oracle": qubo_search_step,
    "phases across low and high qubits": phases_across_low_and_high,
    "one-qubit layers": one_qubit_layers,
}


# 10 qubits: one block, phases applied one by one; 13: phase tables; 16: two blocks, the high
# qubit gathered; 18: blocks of 14 qubits on threads, several gathered high qubits.
@pytest.mark.parametrize("n", [10, 13, 16, 18])
@pytest.mark.parametrize("name", STRUCTURES)
def test_merged_structures_agree_with_the_plain_engine(name, n):
    assert_engines_agree(STRUCTURES[name](n), n)


def test_h_on_every_qubit_of_a_fresh_register_is_the_uniform_state():
    n = 12
    probs = final_probabilities(with_h_layer(n, QCircuit()), n)
    np.testing.assert_allclose(probs, np.full(2**n, 2.0**-n), rtol=1e-14)


# Sizes around the block size: one block, two blocks, and blocks on threads.
@pytest.mark.parametrize("n, seed", [(15, 0), (16, 1), (17, 2), (18, 3)])
def test_random_circuits_across_blocks_agree_with_the_plain_engine(n, seed):
    rng = random.Random(seed)
    circuit = with_h_layer(n, random_circuit(rng, n, 80)) << controlled_phases(n, rng, 20)
    assert_engines_agree(circuit, n)


def test_large_states_written_past_the_caches_agree_with_the_plain_engine():
    """22 qubits: the first sweep writes the product state into blocks and streams them out;
    the later sweeps gather blocks of high qubits and stream them back."""
    n = 22
    circuit = with_h_layer(n, QCircuit() << RY(0, 0.5) << RY(n - 1, 0.4) << RY(3, 1.1) << CNOT(0, n - 1)
                           << CZ(3, n - 2) << H(12) << RX(n - 3, 0.7) << CNOT(n - 2, 5))
    assert_engines_agree(circuit, n)


def test_states_made_on_the_memory_of_earlier_ones():
    """From 20 qubits on, the memory of a freed state is kept for the next state of its size:
    zeroed for a run that reads it, left as it is for one that writes a product state first."""
    n = 20
    busy = QProg(n) << with_h_layer(n, QCircuit() << RY(0, 0.3) << CNOT(0, n - 1))
    qvm = CPUQVM()
    for _ in range(3):
        qvm.run(busy, 1)
    qvm.run(QProg(n) << CNOT(0, 1), 1)  # no product state: the gate acts on the memory as given
    assert np.array_equal(qvm.result().get_prob_list(), np.arange(2**n) == 0)
    for _ in range(2):
        qvm.run(busy, 1)
    assert_engines_agree(qaoa_layer(n, random.Random(3), ring(n)), n)


def test_a_state_of_another_size_frees_the_kept_memory_before_allocating():
    """A process that kept the memory of a 22-qubit state (64 MiB) and makes a 23-qubit one
    (128 MiB) gives the kept memory back first: its resident memory grows by 64 MiB at most."""
    def resident(field):
        with open("/proc/self/status") as f:
            return next(int(line.split()[1]) * 1024 for line in f if line.startswith(field))

    small = QProg(22) << with_h_layer(22, QCircuit() << CNOT(0, 21))
    qvm = CPUQVM()
    for _ in range(3):
        qvm.run(small, 1)
    del qvm  # its result is freed: the kept block and nothing else remain
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")  # the high-water mark starts again from here
    except OSError:
        pytest.skip("the system does not let a process reset its high-water mark")
    before = resident("VmRSS:")
    CPUQVM().run(QProg(23) << with_h_layer(23, QCircuit() << CNOT(0, 22)), 1)
    assert resident("VmHWM:") - before < 96 * 2**20


def mid_circuit_program(n):
    """Gates across the register, measurements of a low and a high qubit, and gates on them
    again before the final measurements."""
    rng = random.Random(n)
    prog = QProg(n)
    prog << with_h_layer(n, random_circuit(rng, n, 30))
    prog << measure(0, 0) << measure(n - 1, 1)
    prog << RX(0, 0.4) << CNOT(n - 1, 0) << H(n - 1) << CR(1, n - 1, 0.9).dagger() << RY(n - 2, 0.3).control(0)
    return prog << measure([0, n - 1, n - 2], [2, 3, 4])


@pytest.mark.parametrize("n", [12, 16])
def test_mid_circuit_measurement_agrees_with_the_plain_engine(n):
    def exact():
        return CPUQVM().full_amplitude_measure(mid_circuit_program(n), 100)

    def sampled():
        set_random_seed(5)
        qvm = CPUQVM()
        qvm.run(mid_circuit_program(n), 40)
        return qvm.result().get_counts()

    fast, plain = on_engine(False, exact), on_engine(True, exact)
    assert list(fast) == list(plain)
    np.testing.assert_allclose(list(fast.values()), list(plain.values()), rtol=0, atol=1e-10)
    assert on_engine(False, sampled) == on_engine(True, sampled)


THREAD_SCRIPT = """
import hashlib, random, sys
sys.path.insert(0, {tests!r})
from test_engine import (controlled_phases, evolved, final_probabilities, grover_iteration,
                         qaoa_layer, qubo_search_step, random_circuit, ring, with_h_layer)
n = 18
c = qaoa_layer(n, random.Random(4), ring(n)) << grover_iteration(n) << random_circuit(random.Random(5), n, 60)
c << qubo_search_step(n) << controlled_phases(n)
for values in (evolved(c, n), final_probabilities(c, n), final_probabilities(c, n, [14, 3, 17]),
               final_probabilities(c, n, list(range(2, 12)))):
    print(hashlib.sha256(values.tobytes()).hexdigest())
"""


def test_results_are_bitwise_the_same_for_any_thread_count():
    script = THREAD_SCRIPT.format(tests=os.path.dirname(__file__))
    outputs = []
    for threads in ("1", "2", "3"):
        env = dict(os.environ, OMP_NUM_THREADS=threads)
        outputs.append(subprocess.run([sys.executable, "-c", script], env=env, check=True,
                                      capture_output=True, text=True).stdout)
    assert outputs[0] == outputs[1] == outputs[2]


MARGINAL_QUBITS = 10


@pytest.fixture(scope="module")
def state_and_result():
    """The amplitudes of a random 10-qubit state and the result of running its circuit."""
    circuit = random_circuit(random.Random(11), MARGINAL_QUBITS, 50)
    prog = QProg(MARGINAL_QUBITS)
    prog << circuit
    qvm = CPUQVM()
    qvm.run(prog, 1)
    return evolved(circuit, MARGINAL_QUBITS), qvm.result()


class TestMarginals:
    @staticmethod
    def expected(amplitudes, qubits):
        index = np.arange(2**MARGINAL_QUBITS)
        listed = np.zeros_like(index)
        for k, q in enumerate(qubits):
            listed |= ((index >> q) & 1) << k
        return np.bincount(listed, weights=np.abs(amplitudes) ** 2, minlength=2 ** len(qubits))

    # Every qubit in another order, few qubits left out, many left out, none listed.
    @pytest.mark.parametrize("qubits", [[3, 0, 9, 1, 8, 2, 7, 4, 6, 5], [9, 2, 5, 0], [7, 1], []])
    def test_listed_qubits_sum_over_the_others(self, state_and_result, qubits):
        amplitudes, result = state_and_result
        expected = self.expected(amplitudes, qubits)
        np.testing.assert_allclose(result.get_prob_list(qubits), expected, rtol=0, atol=1e-12)
        probs = result.get_prob_dict(qubits)
        width = len(qubits)
        assert list(probs) == [format(i, f"0{width}b") if width else "" for i in range(2**width)]
        np.testing.assert_allclose(list(probs.values()), expected, rtol=0, atol=1e-12)


class TestSampledOutcomes:
    @pytest.mark.parametrize("measured, key", [
        # (qubit, classical bit) pairs on the state |101> (qubits 0 and 2 are 1)
        ([(0, 2), (1, 0), (2, 1)], "110"),  # every qubit, read out of order
        ([(2, 0), (1, 3)], "01"),           # some qubits; the key lists the measured bits only
        ([(1, 0), (0, 0)], "1"),            # two into one classical bit: the later one wins
    ])
    def test_outcomes_land_on_their_classical_bits(self, measured, key):
        prog = QProg(3)
        prog << X(0) << X(2)
        for q, c in measured:
            prog << measure(q, c)
        qvm = CPUQVM()
        qvm.run(prog, 50)
        assert qvm.result().get_counts() == {key: 50}

    def test_a_result_outlives_the_next_run_of_its_machine(self):
        first = QProg(2)
        first << X(1)
        qvm = CPUQVM()
        qvm.run(first, 1)
        result = qvm.result()
        qvm.run(QProg(2), 1)
        assert result.get_prob_dict() == {"00": 0.0, "01": 0.0, "10": 1.0, "11": 0.0}
        assert qvm.result().get_prob_dict() == {"00": 1.0, "01": 0.0, "10": 0.0, "11": 0.0}


# The cgroup files that hold this process's CPU quota: (file, text of a quota far above any
# machine's processors, as the kernel accepts it: 1.76e13 us of CPU time a period of 1000 us).
QUOTA_FAR_ABOVE_THE_PROCESSORS = {
    "/sys/fs/cgroup/cpu.max": "17600000000000 1000\n",
    "/sys/fs/cgroup/cpu/cpu.cfs_quota_us": "17600000000000\n",
    "/sys/fs/cgroup/cpu/cpu.cfs_period_us": "1000\n",
}

THREADS_AFTER_A_WIDE_RUN = """
import os
from pytarnix3.core import CNOT, CPUQVM, QProg, RX
wide = QProg(18)
for q in range(17):
    wide << RX(q, 0.1 * q) << CNOT(q, q + 1)
CPUQVM().run(wide, 1)
print(len(os.listdir("/proc/self/task")))
"""


def quota_files(tmp_path):
    """(cgroup file, file holding the quota's text to mount over it) for the files this machine has."""
    shown = []
    for i, (path, text) in enumerate(QUOTA_FAR_ABOVE_THE_PROCESSORS.items()):
        if os.path.exists(path):
            (tmp_path / str(i)).write_text(text)
            shown.append((path, tmp_path / str(i)))
    return shown


# A ratio beyond the int range once made the engine run on one thread. The quota is shown to
# a child through bind mounts in a mount namespace of its own, which needs root.
@pytest.mark.skipif(not sys.platform.startswith("linux") or os.geteuid() != 0, reason="mounts the quota's files")
@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="one processor: one thread either way")
def test_a_cpu_quota_far_above_the_processors_sets_no_limit(tmp_path):
    files = quota_files(tmp_path)
    if not files:
        pytest.skip("no cgroup CPU quota files")
    mounts = " && ".join(f"mount --bind {shown} {path}" for path, shown in files)
    env = {k: v for k, v in os.environ.items() if k != "OMP_NUM_THREADS"}
    child = subprocess.run(["unshare", "--mount", "sh", "-c", f'{mounts} && exec "$0" -c "$1"', sys.executable,
                            THREADS_AFTER_A_WIDE_RUN], capture_output=True, text=True, env=env, timeout=120)
    if child.returncode != 0 and "unshare" in child.stderr:
        pytest.skip(f"no mount namespace here: {child.stderr.strip()}")
    assert (child.returncode, child.stdout, child.stderr) == (0, f"{len(os.sched_getaffinity(0))}\n", "")
