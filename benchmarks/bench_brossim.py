"""Time the quantum kernel matrix QuantumKernel_drevik.evaluate on random data: the direct road
(entries from the feature states, the all-zero counts drawn from the SDK's generator) against the
circuit road (one 1024-shot run per pair, taken when `_run_circuit` is replaced), the latter timed on
a few pairs and scaled to all of them.

    PYTHONPATH=<stage dir> OMP_NUM_THREADS=2 OPENBLAS_NUM_THREADS=2 python benchmarks/bench_brossim.py

The Gram matrix ends with a symmetric eigen-decomposition, whose time depends on numpy's BLAS
threads: set them as above (unbounded BLAS threads on a busy machine take seconds for it).
"""
import argparse

import numpy as np

from vorededo_zaz.QSVM import brossim
from vorededo_zaz.QSVM.brossim import QuantumKernel_drevik

from timing import median_seconds

# (samples, features, rows timed on the circuit road)
WORKLOADS = [(500, 8, 12), (100, 20, 4)]


def circuit_road_seconds_per_pair(x, rows):
    """Seconds per pair of the Gram matrix of the first `rows` samples on the circuit road."""
    original = brossim._run_circuit
    brossim._run_circuit = lambda *args: original(*args)
    try:
        kernel = QuantumKernel_drevik(n_qbits=x.shape[1])
        return median_seconds(lambda: kernel.evaluate(x[:rows]), 3) / (rows * (rows - 1) / 2)
    finally:
        brossim._run_circuit = original


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    header = (f"{'workload':<30} {'pairs':>7} {'direct s':>9} {'circuit s/pair':>14} {'circuit s':>10} "
              f"{'ratio':>8}  target")
    print(header)
    print("-" * len(header))
    for samples, features, rows in WORKLOADS:
        x = np.random.default_rng(samples).uniform(0, 1, (samples, features))
        kernel = QuantumKernel_drevik(n_qbits=features)
        direct = median_seconds(lambda: kernel.evaluate(x), args.repeats)
        pairs = samples * (samples - 1) // 2
        per_pair = circuit_road_seconds_per_pair(x, rows)
        print(f"{f'Gram matrix, {samples} x {features}':<30} {pairs:>7} {direct:>9.4f} {per_pair:>14.6f} "
              f"{per_pair * pairs:>10.1f} {per_pair * pairs / direct:>8.0f}  direct < 1 s")


if __name__ == "__main__":
    main()
