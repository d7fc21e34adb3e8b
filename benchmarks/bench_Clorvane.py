"""Time swap-test k-means: Clorvane(k=4).fit on two groups of points (1000 by default), with
the swap tests drawn from their closed form (the module's own road) and, for comparison,
run on the SDK (simulator, program and 1024 shots each: the road taken when a caller
replaced an SDK global of the module).

    PYTHONPATH=<stage dir> python benchmarks/bench_Clorvane.py [--points 1000] [--clusters 4] [--repeats 5]
"""
import argparse
import contextlib
import io
import time

import numpy as np

from pytarnix3.core import CPUQVM, set_random_seed
from vorededo_zaz.QKmeans import Clorvane as module
from vorededo_zaz.QKmeans.Clorvane import Clorvane


def two_groups(n, seed):
    rng = np.random.default_rng(seed)
    first = rng.normal([-0.6, -0.5], 0.15, size=(n // 2, 2))
    second = rng.normal([0.5, 0.6], 0.15, size=(n - n // 2, 2))
    return np.vstack([first, second])


class Counting:
    """Counts the calls of the distance function and the empty-cluster lines printed."""

    def __init__(self):
        self.rows = 0
        self.original = module._point_centroid_distances

    def __call__(self, point, centroids, k):
        self.rows += 1
        return self.original(point, centroids, k)


def timed_fit(data, k, seed):
    set_random_seed(seed)
    np.random.seed(seed)
    out = io.StringIO()
    start = time.perf_counter()
    with contextlib.redirect_stdout(out):
        Clorvane(k, 0.01).fit(data)
    return time.perf_counter() - start, out.getvalue().count("\n")


def fit_counts(data, k, seed):
    """Assignments and redraws of the same fit (same seeds), counted on a second run."""
    counting = Counting()
    module._point_centroid_distances = counting
    try:
        _, redraws = timed_fit(data, k, seed)
    finally:
        module._point_centroid_distances = counting.original
    return counting.rows // len(data), redraws


def sdk_seconds_per_swap_test(data, k, repeats=20):
    module.CPUQVM = type("Machine", (CPUQVM,), {})  # any replacement sends the swap tests to the SDK
    try:
        start = time.perf_counter()
        for row in data[:repeats]:
            module._point_centroid_distances(row, data[:k], k)
        return (time.perf_counter() - start) / (repeats * k)
    finally:
        module.CPUQVM = CPUQVM


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=1000)
    parser.add_argument("--clusters", type=int, default=4)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    data = two_groups(args.points, 0)
    header = (f"{'points':>6} {'K':>2} {'seed':>4} {'fit s':>7} {'assignments':>11} {'redraws':>7} "
              f"{'us per swap test':>16} {'SDK road us':>11} {'speed-up':>8}")
    print(header)
    print("-" * len(header))
    for seed in range(args.repeats):
        seconds, _ = timed_fit(data, args.clusters, seed)
        assignments, redraws = fit_counts(data, args.clusters, seed)
        per_test = seconds / (assignments * args.points * args.clusters)
        sdk = sdk_seconds_per_swap_test(data, args.clusters)
        print(f"{args.points:>6} {args.clusters:>2} {seed:>4} {seconds:>7.3f} {assignments:>11} {redraws:>7} "
              f"{per_test * 1e6:>16.2f} {sdk * 1e6:>11.1f} {sdk / per_test:>8.0f}")
    print("\ntarget: fit s < 0.2 (1000 points, K = 4, 2 threads)")


if __name__ == "__main__":
    main()
