"""Graphs shared by the benchmarks."""
import numpy as np


def random_3_regular(n, rng):
    """Edges of a random simple 3-regular graph (pairing model, retried until simple)."""
    while True:
        stubs = rng.permutation(np.repeat(np.arange(n), 3))
        edges = {tuple(sorted(pair)) for pair in stubs.reshape(-1, 2).tolist()}
        if len(edges) == 3 * n // 2 and all(i != j for i, j in edges):
            return sorted(edges)
