"""Time the fixed cost of short calls, where argument reading and the safety of the C++ code around
Python calls weigh most: a gate, a barrier on a list of qubits, the amplitude encoding of a list of
floats, and one QAOA objective evaluation.

    PYTHONPATH=<stage dir> python benchmarks/bench_call_cost.py [--repeats 7]

Each figure is the best of `repeats` medians of a batch of calls, in microseconds per call.
"""
import argparse
import timeit

import numpy as np
import sympy as sp

from pytarnix3.core import BARRIER, Encode, H
from vorededo_zaz.QAOA.qaoa import QAOA

from graphs import random_3_regular


def microseconds_per_call(func, number, repeats):
    """Best over `repeats` batches of `number` calls of func(), in microseconds per call."""
    return min(timeit.repeat(func, number=number, repeat=repeats)) / number * 1e6


def qaoa_objective(nodes):
    """One warm objective evaluation of QAOA, 3 layers, on MaxCut of a random 3-regular graph."""
    edges = random_3_regular(nodes, np.random.default_rng(nodes))
    x = sp.symbols(f"x0:{nodes}")
    q = QAOA(-sum(x[i] + x[j] - 2 * x[i] * x[j] for i, j in edges))
    q.layer, q.shots, q.loss_type = 3, -1, "default"
    paras = np.linspace(0.1, 0.6, 6)
    q._loss_function(paras)
    return lambda: q._loss_function(paras)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=7)
    args = parser.parse_args()

    qubits = list(range(20))
    amplitudes = np.random.default_rng(16).random(2**16)
    amplitudes = list(amplitudes / np.linalg.norm(amplitudes))
    encode = Encode()
    rows = [("H(0)", lambda: H(0), 100000),
            ("BARRIER of a list of 20 qubits", lambda: BARRIER(qubits), 100000),
            ("amplitude_encode, a list of 2^16 floats",
             lambda: encode.amplitude_encode(list(range(16)), amplitudes), 20),
            ("QAOA objective evaluation, 16 nodes", qaoa_objective(16), 50)]
    header = f"{'call':<42} {'us per call':>12}"
    print(header)
    print("-" * len(header))
    for name, func, number in rows:
        print(f"{name:<42} {microseconds_per_call(func, number, args.repeats):>12.3f}")


if __name__ == "__main__":
    main()
