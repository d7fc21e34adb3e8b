"""Time Quantum_SVR.get_res (fit and predict on the training set, 2·n·n kernel values) on random
data: the direct road (the kernel matrix as one product of encoded two-qubit states) against the
entry-by-entry road (one circuit run per kernel value, taken when `dist` is overridden).

    PYTHONPATH=<stage dir> OMP_NUM_THREADS=2 OPENBLAS_NUM_THREADS=2 python benchmarks/bench_qsvr.py
"""
import argparse

import numpy as np

from vorededo_zaz.QSVR.QSVR import Quantum_SVR

from timing import median_seconds


class EntryByEntry(Quantum_SVR):
    """Overrides dist (by itself), so k_kernel calls it for every entry."""

    def dist(self, x, y):
        return super().dist(x, y)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, nargs="+", default=[200])
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    header = f"{'workload':<28} {'kernel values':>13} {'direct s':>9} {'entry road s':>12} {'ratio':>7}  target"
    print(header)
    print("-" * len(header))
    for n in args.samples:
        rng = np.random.default_rng(n)
        x = rng.uniform(0, 10, (n, 3))
        y = 2 * np.sin(x[:, 0]) + 1.5 * np.cos(x[:, 1]) + x[:, 2]
        model, entry_road = Quantum_SVR(x, y), EntryByEntry(x, y)
        direct = median_seconds(model.get_res, args.repeats)
        by_entry = median_seconds(entry_road.get_res, 1)
        print(f"{f'get_res, {n} samples':<28} {2 * n * n:>13} {direct:>9.4f} {by_entry:>12.3f} "
              f"{by_entry / direct:>7.0f}  direct < 1 s")


if __name__ == "__main__":
    main()
