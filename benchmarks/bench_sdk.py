"""Time the SDK's simulator on its main workloads and print one table.

Every figure is the median of several runs, given as a ratio to a baseline measured in
the same run on the same state size, so the table reads the same on any machine: the
baseline of the state-vector workloads is one `numpy.copyto` of the state (a full read
and write, the memory limit of an in-place gate); sampling is compared with
`numpy.random.choice` over the same probabilities; memory is a multiple of the state size.

    PYTHONPATH=<stage dir> python benchmarks/bench_sdk.py [--repeats 7] [--qubits 24]

A single gate is timed as the difference between a program that applies it R times and
one that does not, each application followed by a cheap fence gate (X on the last qubit
controlled by all the others) so that consecutive copies are not merged.

The thread rows time one circuit (H on every qubit, then a CNOT and RX ladder) in fresh
interpreters, with the default thread count and with OMP_NUM_THREADS=1, on the machine as
it is and while one busy process per processor this process may use runs in the
background; each ratio compares two runs made back to back under the same load.
"""
import argparse
import json
import os
import random
import resource
import subprocess
import sys
import time

import numpy as np

from pytarnix3.core import (CNOT, CPUQVM, CR, CZ, Encode, H, QCircuit, QProg, RX, RY, RZ, SWAP,
                            TOFFOLI, U1, X, measure)
from vorededo_zaz.QAOA.qaoa import QAOA

from bench_qaoa import maxcut_problem
from graphs import random_3_regular
from timing import Copy, seconds

REPEATS_PER_PROGRAM = 8  # gate copies per timed program


def median_of(repeats, measure):
    """The median of `repeats` values of measure(). Each value is a ratio of times taken
    back to back, so that a change of the machine's load between values cancels out."""
    return float(np.median([measure() for _ in range(repeats)]))


def run_seconds(qvm, prog, shots=1):
    return seconds(lambda: qvm.run(prog, shots))


def fence(n):
    return X(n - 1).control(list(range(n - 1)))


def single_gate_workloads(n):
    """(name, factory(target, others)) with `others` two qubits distinct from the target."""
    return [
        ("H", lambda t, o: H(t)),
        ("RX", lambda t, o: RX(t, 0.3)),
        ("RZ", lambda t, o: RZ(t, 0.3)),
        ("U1", lambda t, o: U1(t, 0.3)),
        ("X", lambda t, o: X(t)),
        ("CNOT", lambda t, o: CNOT(o[0], t)),
        ("CZ", lambda t, o: CZ(o[0], t)),
        ("CR", lambda t, o: CR(o[0], t, 0.3)),
        ("SWAP", lambda t, o: SWAP(o[0], t)),
        ("TOFFOLI", lambda t, o: TOFFOLI(o[0], o[1], t)),
        ("RY 2 controls", lambda t, o: RY(t, 0.3).control(list(o))),
    ]


def prepared(n):
    """A program holding a generic state of n qubits, every held gate written out."""
    prog = QProg(n)
    for q in range(n):
        prog << RY(q, 0.1 + 0.05 * q)
    prog << fence(n)
    return prog


def single_gate_ratio(n, make, repeats, copy):
    with_gate, without = prepared(n), prepared(n)
    for _ in range(REPEATS_PER_PROGRAM):
        with_gate << make() << fence(n)
        without << fence(n)
    qvm = CPUQVM()

    def measure():
        extra = run_seconds(qvm, with_gate) - run_seconds(qvm, without)
        return extra / REPEATS_PER_PROGRAM / copy.seconds()

    return median_of(repeats, measure)


def qaoa_layer(n, edges, parts):
    """H on every qubit, then the phase separator (one CNOT-RZ-CNOT per edge), then RX on
    every qubit; `parts` selects which of the three are appended."""
    prog = QProg(n)
    if "h" in parts:
        for q in range(n):
            prog << H(q)
    if "zz" in parts:
        for a, b in edges:
            prog << CNOT(a, b) << RZ(b, 0.7) << CNOT(a, b)
    if "rx" in parts:
        for q in range(n):
            prog << RX(q, -0.4)
    return prog


EVERY_KIND = [
    (H, 1, 0), (X, 1, 0), (RX, 1, 1), (RY, 1, 1), (RZ, 1, 1), (U1, 1, 1),
    (CNOT, 2, 0), (CZ, 2, 0), (CR, 2, 1), (SWAP, 2, 0), (TOFFOLI, 3, 0),
]
LAYER_KINDS = [(H, 1, 0), (RX, 1, 1), (RZ, 1, 1), (CNOT, 2, 0), (CZ, 2, 0)]


def random_gates(n, count, rng, kinds=EVERY_KIND):
    """(constructor, arguments) of random gates of the given kinds on n qubits."""
    gates = []
    for _ in range(count):
        make, qubits, angles = kinds[rng.randrange(len(kinds))]
        args = rng.sample(range(n), qubits) + [rng.uniform(-3, 3) for _ in range(angles)]
        gates.append((make, args))
    return gates


def program_of(n, gates):
    prog = QProg(n)
    for make, gate_args in gates:
        prog << make(*gate_args)
    return prog


def qubo_oracle(variables, values, rng):
    """The phase oracle of a QUBO over `variables` into the `values` register: U1 on every
    value qubit controlled by every variable qubit, and by every pair of them."""
    oracle = QCircuit()
    for v in values:
        for i in variables:
            oracle << U1(v, rng.uniform(-3, 3)).control(i)
        for k, i in enumerate(variables):
            for j in variables[k + 1:]:
                oracle << U1(v, rng.uniform(-3, 3)).control([i, j])
    return oracle


def appends_seconds(make_target, circuit, count):
    def append_all():
        target = make_target()
        for _ in range(count):
            target << circuit
    return seconds(append_all)


def qaoa_objective_seconds(n, repeats):
    """Median seconds of one exact objective evaluation of QAOA (3 layers) on MaxCut of a
    random 3-regular graph, and of the run it makes."""
    q = QAOA(maxcut_problem(n, random_3_regular(n, np.random.default_rng(n))))
    q.layer, q.shots, q.loss_type = 3, -1, "default"
    paras = list(np.random.default_rng(5).uniform(-1, 1, 6))

    def run():
        prog = QProg(n)
        prog << q._qaoa_circuit(prog.qubits(), paras[:3], paras[3:])
        CPUQVM().run(prog, 1)

    return (median_of(repeats, lambda: seconds(lambda: q._loss_function(paras))),
            median_of(repeats, lambda: seconds(run)))


def ladder(n):
    """H on every qubit, then a ladder of CNOTs and RX: the circuit of the thread rows."""
    prog = QProg(n)
    for q in range(n):
        prog << H(q)
    for q in range(n - 1):
        prog << CNOT(q, q + 1) << RX(q + 1, 0.3)
    return prog


def ladder_child(n, repeats):
    """Runs in a fresh interpreter: the median seconds of one run of the ladder."""
    prog = ladder(n)
    qvm = CPUQVM()
    qvm.run(prog, 1)
    print(json.dumps(median_of(repeats, lambda: run_seconds(qvm, prog))))


def ladder_seconds(n, repeats, threads):
    """The ladder's run time in a fresh interpreter with `threads` threads (None: the default)."""
    env = {k: v for k, v in os.environ.items() if k != "OMP_NUM_THREADS"}
    if threads is not None:
        env["OMP_NUM_THREADS"] = str(threads)
    out = subprocess.run([sys.executable, __file__, "--ladder-child", str(n), str(repeats)],
                         env=env, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


class BackgroundLoad:
    """One busy process per processor this process may use, while the `with` block runs."""

    def __enter__(self):
        self.processes = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                          for _ in os.sched_getaffinity(0)]
        time.sleep(1)
        return self

    def __exit__(self, *exc):
        for p in self.processes:
            p.kill()
        for p in self.processes:
            p.wait()


def thread_ratio(n, repeats):
    """Default thread count over one thread: the median of ratios of back-to-back runs."""
    return median_of(repeats, lambda: ladder_seconds(n, 5, None) / ladder_seconds(n, 5, 1))


def peak_memory_child(n, mode):
    """Runs in a fresh interpreter: the peak resident memory that one run adds, in bytes.
    The peak is the kernel's high-water mark, reset before the run: the one of getrusage
    also counts the parent's memory, which the child shares from the fork until its exec."""
    def resident_bytes():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * resource.getpagesize()

    def peak_resident_bytes():
        with open("/proc/self/status") as f:
            return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM:"))

    prog = QProg(n)
    for q in range(n):
        prog << H(q)
    for q in range(n - 1):
        prog << CNOT(q, q + 1) << RZ(q + 1, 0.3) << CNOT(q, q + 1)
    for q in range(n):
        prog << RX(q, 0.2)
    shots = 1
    if mode == "sampled":
        prog << measure(list(range(n)), list(range(n)))
        shots = 1000
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # resets the high-water mark to the present resident size
    before = resident_bytes()
    qvm = CPUQVM()
    qvm.run(prog, shots)
    result = qvm.result()
    if mode == "sampled":
        result.get_counts()
    else:
        result.get_prob_list([0, 1, 2])
    print(json.dumps(peak_resident_bytes() - before))


def peak_memory_multiple(n, mode):
    out = subprocess.run([sys.executable, __file__, "--peak-memory-child", str(n), mode],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out) / (16 * 2**n)


# ---- amplitude encoding ---------------------------------------------------------------
def encoding_rows(row, repeats):
    """Encoding a random complex vector of 2^n amplitudes: building the circuit (about
    2^(n+2) gates), and running it from a fresh register, which writes the vector directly.
    Both in copies of an n-qubit state."""
    for n in (16, 20):
        copy = Copy(n)
        rng = np.random.default_rng(n)
        v = rng.normal(size=2**n) + 1j * rng.normal(size=2**n)
        v /= np.linalg.norm(v)
        qubits = list(range(n))
        encode = Encode()
        row(f"encode 2^{n} amplitudes: build",
            median_of(repeats, lambda: seconds(lambda: encode.amplitude_encode(qubits, v)) / copy.seconds()),
            f"{n}-qubit state copies")
        prog = QProg(n) << encode.get_circuit()
        qvm = CPUQVM()
        row(f"encode 2^{n} amplitudes: run from |0...0>",
            median_of(repeats, lambda: run_seconds(qvm, prog) / copy.seconds()), f"{n}-qubit state copies")
# ---- end of amplitude encoding -----------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=7, help="runs per median (at least 5)")
    parser.add_argument("--qubits", type=int, default=24, help="register of the gate and QAOA rows")
    parser.add_argument("--memory-qubits", type=int, default=26)
    parser.add_argument("--peak-memory-child", nargs=2, help=argparse.SUPPRESS)
    parser.add_argument("--ladder-child", nargs=2, type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.peak_memory_child:
        return peak_memory_child(int(args.peak_memory_child[0]), args.peak_memory_child[1])
    if args.ladder_child:
        return ladder_child(*args.ladder_child)
    repeats = max(5, args.repeats)
    rows = []

    def row(workload, value, unit, target=""):
        rows.append((workload, value, unit, target))
        print(f"{workload:<44} {value:>9.3f}  {unit:<22} {target}", flush=True)

    n = args.qubits
    copy = Copy(n)
    print(f"baseline: numpy.copyto of a {n}-qubit state = "
          f"{median_of(repeats, copy.seconds) * 1e3:.2f} ms (median of {repeats}); "
          f"{os.environ.get('OMP_NUM_THREADS', 'default')} threads; load average "
          f"{os.getloadavg()[0]:.1f} on {len(os.sched_getaffinity(0))} processors\n")
    print(f"{'workload':<44} {'value':>9}  {'unit':<22} target")
    targets = {"H": 1.3, "RX": 1.3, "RZ": 0.8, "U1": 0.8, "CZ": 0.8, "CR": 0.8, "X": 1.0,
               "CNOT": 1.0, "SWAP": 1.0, "TOFFOLI": 1.0, "RY 2 controls": 0.6}
    spots = [0, n // 2, n - 1]
    for name, make in single_gate_workloads(n):
        for t in spots:
            others = [q for q in spots if q != t]
            ratio = single_gate_ratio(n, lambda: make(t, others), repeats, copy)
            row(f"{name} on qubit {t}", ratio, "state copies", f"<= {targets[name]}")

    edges = random_3_regular(n, np.random.default_rng(1))
    h_only, with_zz, whole = (qaoa_layer(n, edges, parts) for parts in ({"h"}, {"h", "zz"}, {"h", "zz", "rx"}))
    qvm = CPUQVM()
    row(f"QAOA layer, phase separator ({len(edges)} edges)",
        median_of(repeats, lambda: (run_seconds(qvm, with_zz) - run_seconds(qvm, h_only)) / copy.seconds()),
        "state copies", "<= 2")
    row("QAOA layer, whole (H, separator, RX)",
        median_of(repeats, lambda: (run_seconds(qvm, whole) - run_seconds(qvm, QProg(n))) / copy.seconds()),
        "state copies", "<= 4")
    layer_gates = program_of(n, random_gates(n, 200, random.Random(7), LAYER_KINDS))
    row(f"200 random gates, {n} qubits: run",
        median_of(repeats, lambda: (run_seconds(qvm, layer_gates) - run_seconds(qvm, QProg(n))) / copy.seconds()) / 200,
        "state copies per gate", "<= 0.15")

    rng = random.Random(3)
    gates = random_gates(10, 2000, rng)

    def append_all():
        return program_of(10, gates)

    row("2000 random gates, 10 qubits: append", median_of(repeats, lambda: seconds(append_all)) / 2000 * 1e6,
        "us per gate", "<= 1.5")
    prog = append_all()
    qvm = CPUQVM()
    row("2000 random gates, 10 qubits: run",
        median_of(repeats, lambda: run_seconds(qvm, prog) - run_seconds(qvm, QProg(10))) / 2000 * 1e6,
        "us per gate", "<= 1")

    m = 20
    copy20 = Copy(m)
    with_oracle = prepared(m)
    with_oracle << qubo_oracle(list(range(12)), list(range(12, m)), random.Random(5))
    row(f"QUBO oracle, {m} qubits (624 controlled U1)",
        median_of(repeats, lambda: (run_seconds(qvm, with_oracle) - run_seconds(qvm, prepared(m))) / copy20.seconds()),
        "state copies", "<= 3")
    evaluation, run = qaoa_objective_seconds(m, repeats)
    copy20_seconds = median_of(repeats, copy20.seconds)
    row(f"QAOA objective, {m} qubits, 3 layers: run", run / 3 / copy20_seconds, "state copies per layer", "<= 5")
    row("  read-out and loss", (evaluation - run) / copy20_seconds, "state copies")

    pair = QCircuit()
    pair << H(0) << CNOT(0, 1)
    row("16000 appends of a 2-gate circuit to a QProg",
        median_of(repeats, lambda: appends_seconds(lambda: QProg(2), pair, 16000)
                  / appends_seconds(QCircuit, pair, 16000)), "appends to a QCircuit", "<= 2")

    prog = QProg(m)
    for q in range(m):
        prog << H(q) << RY(q, 0.1 * q)
    for q in range(m - 1):
        prog << CNOT(q, q + 1)
    qvm = CPUQVM()
    qvm.run(prog, 1)
    result = qvm.result()
    for read in (result.get_prob_list, result.get_prob_dict):
        row(f"{read.__name__}(), {m} qubits", median_of(repeats, lambda: seconds(read) / copy20.seconds()),
            f"{m}-qubit state copies")

    probs = np.array(result.get_prob_list())
    probs /= probs.sum()
    sampled = QProg(m)
    sampled << prog << measure(list(range(m)), list(range(m)))
    qvm = CPUQVM()

    def choice():
        return seconds(lambda: np.random.choice(2**m, size=10**6, p=probs))

    row(f"10^6 shots of {m} measured qubits: run",
        median_of(repeats, lambda: run_seconds(qvm, sampled, 10**6) / choice()), "numpy.random.choice", "<= 1")
    row("  then get_counts()", median_of(repeats, lambda: seconds(qvm.result().get_counts) / choice()),
        "numpy.random.choice")

    encoding_rows(row, repeats)
    for load, name in ((None, "machine as it is"), (BackgroundLoad, "busy machine")):
        for k in (12, 16, 20, 24):
            if load is None:
                ratio = thread_ratio(k, repeats)
            else:
                with load():
                    ratio = thread_ratio(k, repeats)
            row(f"{name}: ladder, {k} qubits", ratio, "one thread", "<= 1.5" if load else "")

    big = args.memory_qubits
    row(f"peak memory, {big}-qubit exact run", peak_memory_multiple(big, "exact"), "state sizes", "<= 1.25")
    row(f"peak memory, {big}-qubit run, 1000 shots", peak_memory_multiple(big, "sampled"),
        "state sizes", "<= 1.25")


if __name__ == "__main__":
    main()
