"""Timing and table lines shared by the benchmarks."""
import time

import numpy as np


def seconds(func):
    """Wall-clock seconds of one call of func()."""
    start = time.perf_counter()
    func()
    return time.perf_counter() - start


def median_seconds(func, repeats):
    """Median wall-clock seconds of `repeats` calls of func()."""
    return float(np.median([seconds(func) for _ in range(repeats)]))


class Copy:
    """The baseline of state-vector workloads: one numpy.copyto of an n-qubit state."""

    def __init__(self, n):
        self.src = np.full(2**n, 0.5 + 0.5j)
        self.dst = np.empty_like(self.src)

    def seconds(self):
        return seconds(lambda: np.copyto(self.dst, self.src))


def print_header(header):
    """A table's header line, underlined with dashes."""
    print(header)
    print("-" * len(header))
