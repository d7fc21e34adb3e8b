"""Time one Grover search end to end: the circuit from `Grover.cir` with the phase flip of a
marked string (`mark_data_reflection`) as oracle, the program with every qubit measured, and
one shot of `CPUQVM.run`, as each search of Grover adaptive search makes them.

Figures are medians of ratios taken back to back in the same run, so they read the same on
any machine: the time per Grover iteration divided by one `numpy.copyto` of a state of the
same size (a full read and write of the state vector, the memory limit of one pass).

    PYTHONPATH=<stage dir> python benchmarks/bench_tarlisk.py [--qubits 20] [--iterations 6] [--repeats 7]

The figures depend on the thread count (OMP_NUM_THREADS) and on what else runs.
"""
import argparse
import time

import numpy as np

from pytarnix3.core import CPUQVM, QProg
from vorededo_zaz.Grover import Grover
from vorededo_zaz.plugin import measure_all

from bench_sdk import Copy, seconds


def search_program(qubits, mark, iterations):
    circuit = Grover(mark_data=mark).cir(q_input=qubits, iternum=iterations)
    prog = QProg()
    prog << circuit << measure_all(qubits, qubits)
    return prog


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qubits", type=int, default=20)
    parser.add_argument("--iterations", type=int, default=6)
    parser.add_argument("--repeats", type=int, default=7)
    args = parser.parse_args()

    n, k = args.qubits, args.iterations
    qubits = QProg(n).qubits()
    mark = "10" * (n // 2) + "1" * (n % 2)
    copy = Copy(n)
    qvm = CPUQVM()
    prog = search_program(qubits, mark, k)

    build, run, whole = [], [], []
    for _ in range(args.repeats):
        baseline = copy.seconds()
        build.append(seconds(lambda: search_program(qubits, mark, k)) / k / baseline)
        run.append(seconds(lambda: qvm.run(prog, shots=1)) / k / baseline)
        whole.append(seconds(lambda: qvm.run(search_program(qubits, mark, k), shots=1)) / k / baseline)
    baseline_ms = 1e3 * float(np.median([copy.seconds() for _ in range(args.repeats)]))

    print(f"baseline: numpy.copyto of a {n}-qubit state = {baseline_ms:.2f} ms (median of {args.repeats})")
    print()
    rows = [
        (f"Grover search, {n} qubits, {k} iterations: end to end", np.median(whole), "<= 8"),
        ("  of which Grover.cir and the program", np.median(build), ""),
        ("  of which CPUQVM.run, one shot", np.median(run), ""),
    ]
    print(f"{'workload':<56} {'value':>7}  {'unit':<32} target")
    for name, value, target in rows:
        print(f"{name:<56} {value:>7.3f}  {'state copies per Grover iteration':<32} {target}")


if __name__ == "__main__":
    main()
