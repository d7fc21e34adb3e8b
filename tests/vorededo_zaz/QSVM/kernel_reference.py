"""A dense numpy simulation of the kernel circuit, gate by gate as its table lists them:
the feature map of x, then the inverse feature map of y, on a state vector of 2^n
amplitudes whose index bit k is qubit k."""
import numpy as np

HADAMARD = np.array([[1, 1], [1, -1]], dtype=complex) / np.sqrt(2)


def phase(angle):
    return np.diag([1, np.exp(1j * angle)])


def apply_one(state, q, matrix):
    index = np.arange(state.size)
    low = index[(index >> q) & 1 == 0]
    high = low | (1 << q)
    a, b = state[low].copy(), state[high].copy()
    state[low] = matrix[0, 0] * a + matrix[0, 1] * b
    state[high] = matrix[1, 0] * a + matrix[1, 1] * b


def apply_cnot(state, control, target):
    index = np.arange(state.size)
    state[:] = state[index ^ (((index >> control) & 1) << target)]


def kernel_gates(n, x, y):
    """The gates of the kernel circuit as (name, qubits, angle) in the order they act."""
    pi = np.pi
    gates = []

    def layer(v, s, reverse=False):
        for k in range(n):
            pair = [("U1", [k], s * v[k]), ("H", [k], None)] if reverse else [("H", [k], None), ("U1", [k], s * v[k])]
            gates.extend(pair)

    entangle_x = 2.0 * (pi - x[0]) * (pi - x[1])
    entangle_y = -2.0 * (pi - y[0]) * (pi - y[1])
    layer(x, 2.0)
    gates += [("CNOT", [0, 1], None), ("U1", [1], entangle_x), ("CNOT", [0, 1], None)]
    layer(x, 2.0)
    gates += [("CNOT", [0, 1], None), ("U1", [1], entangle_x), ("U1", [1], entangle_y), ("CNOT", [0, 1], None)]
    layer(y, -2.0, reverse=True)
    gates += [("CNOT", [0, 1], None), ("U1", [1], entangle_y), ("CNOT", [0, 1], None)]
    layer(y, -2.0, reverse=True)
    return gates


def final_state(n, x, y):
    state = np.zeros(2**n, dtype=complex)
    state[0] = 1
    for name, qubits, angle in kernel_gates(n, x, y):
        if name == "CNOT":
            apply_cnot(state, *qubits)
        else:
            apply_one(state, qubits[0], HADAMARD if name == "H" else phase(angle))
    return state


def zero_probability(n, x, y):
    """The probability that every qubit reads 0 after the kernel circuit of x and y."""
    return abs(final_state(n, x, y)[0]) ** 2


def kernel_probabilities(n, xs, ys):
    return np.array([[zero_probability(n, x, y) for y in ys] for x in xs])
