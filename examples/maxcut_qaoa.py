"""MaxCut of an 8-node graph by QAOA, checked against the optimum found by brute force."""
import itertools

import numpy as np
import sympy as sp

from vorededo_zaz.QAOA.qaoa import QAOA

EDGES = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 6), (6, 7), (7, 0), (0, 4), (1, 5), (2, 6), (3, 7)]
N = 8

# x_i = 1 puts node i on one side of the cut. An edge is cut when its ends differ, which is
# x_i + x_j - 2 x_i x_j; QAOA minimises, so the problem is minus the number of cut edges.
x = sp.symbols(f"x0:{N}")
problem = -sum(x[i] + x[j] - 2 * x[i] * x[j] for i, j in EDGES)


def cut_size(bits):
    return sum(bits[i] != bits[j] for i, j in EDGES)


np.random.seed(1)
probabilities, parameters, loss = QAOA(problem).run(layer=3, optimizer="COBYLA",
                                                   optimizer_option={"options": {"maxiter": 300}})

# Keys carry node 0 in the right-most character.
best_key, best_probability = next(iter(probabilities.items()))
found = [int(c) for c in reversed(best_key)]
optimum = max(cut_size(bits) for bits in itertools.product((0, 1), repeat=N))

print(f"expected cut size (minus the loss): {-loss:.3f}")
print(f"most probable cut: {best_key} cuts {cut_size(found)} edges, probability {best_probability:.3f}")
print(f"optimum by brute force: {optimum} edges")
