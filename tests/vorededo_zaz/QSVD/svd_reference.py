"""Dense numpy references for the variational SVD tests: the ansatz as an orthogonal matrix,
and the loss, phase and singular vectors that follow from it."""
import numpy as np


def ry(theta):
    c, s = np.cos(theta / 2), np.sin(theta / 2)
    return np.array([[c, -s], [s, c]])


def on_qubit(gate, qubit, n):
    """A one-qubit matrix acting on `qubit` of an n-qubit register (qubit k is bit k)."""
    return np.kron(np.kron(np.eye(2 ** (n - 1 - qubit)), gate), np.eye(2**qubit))


def cnot(control, target, n):
    matrix = np.zeros((2**n, 2**n))
    for x in range(2**n):
        matrix[x ^ (1 << target) if x >> control & 1 else x, x] = 1
    return matrix


def ansatz(angles, n, depth):
    """The orthogonal matrix of the layered ansatz on an n-qubit register: per layer an RY
    column (layer-major, qubit-minor angles) and a CNOT chain down the register."""
    unitary = np.eye(2**n)
    for layer in range(depth):
        for j in range(n):
            unitary = on_qubit(ry(angles[j + n * layer]), j, n) @ unitary
        for j in range(n - 1):
            unitary = cnot(j, j + 1, n) @ unitary
    return unitary


def padded(matrix):
    matrix = np.asarray(matrix)
    rows, cols = matrix.shape
    q0, q1 = int(np.ceil(np.log2(rows))), int(np.ceil(np.log2(cols)))
    return np.pad(matrix, ((0, 2**q0 - rows), (0, 2**q1 - cols))), q0, q1


def transformed(matrix, angles, depth):
    """U_row M U_col^T / |M| and the register sizes."""
    m, q0, q1 = padded(matrix)
    u_row = ansatz(angles[: q0 * depth], q0, depth)
    u_col = ansatz(angles[q0 * depth : (q0 + q1) * depth], q1, depth)
    return u_row @ m @ u_col.T / np.linalg.norm(m), q0, q1


def loss(matrix, angles, depth):
    b, _, _ = transformed(matrix, angles, depth)
    return 1 - np.sum(np.diagonal(b) ** 2)


def phase(matrix, angles, depth):
    b, _, _ = transformed(matrix, angles, depth)
    return b.T


def left_vector(matrix, angles, depth, index):
    """Row `index` of U_row."""
    _, q0, _ = padded(matrix)
    return ansatz(angles[: q0 * depth], q0, depth)[index]


def right_vector(matrix, angles, depth, index):
    """Row `index` of U_col."""
    _, q0, q1 = padded(matrix)
    return ansatz(angles[q0 * depth : (q0 + q1) * depth], q1, depth)[index]
