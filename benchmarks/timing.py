"""Timing shared by the benchmarks."""
import time

import numpy as np


def median_seconds(func, repeats):
    """Median wall-clock seconds of `repeats` calls of func()."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        func()
        times.append(time.perf_counter() - start)
    return float(np.median(times))
