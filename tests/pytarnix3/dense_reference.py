"""Dense numpy references for the SDK tests: gate matrices, their embedding in a register,
random circuits with their matrices, and the unitary of an SDK circuit read column by column."""
import numpy as np
from scipy.linalg import expm

from pytarnix3.core import (BARRIER, CNOT, CR, CZ, RX, RY, RZ, SWAP, TOFFOLI, U1, U2, U3, H, I, QCircuit, X, Y,
                            Z)
from pytarnix3.quantum_info import StateVector

PAULI = {
    "I": np.eye(2, dtype=complex),
    "X": np.array([[0, 1], [1, 0]], dtype=complex),
    "Y": np.array([[0, -1j], [1j, 0]]),
    "Z": np.diag([1, -1]).astype(complex),
}
HADAMARD = np.array([[1, 1], [1, -1]], dtype=complex) / np.sqrt(2)


def rotation(pauli, angle):
    """exp(-i angle P / 2)."""
    return expm(-0.5j * angle * PAULI[pauli])


def phase(angle):
    return np.diag([1, np.exp(1j * angle)])


def u2(phi, lam):
    return np.array([[1, -np.exp(1j * lam)], [np.exp(1j * phi), np.exp(1j * (phi + lam))]]) / np.sqrt(2)


def u3(theta, phi, lam):
    c, s = np.cos(theta / 2), np.sin(theta / 2)
    return np.array([[c, -np.exp(1j * lam) * s], [np.exp(1j * phi) * s, np.exp(1j * (phi + lam)) * c]])


def permutation(images):
    """The matrix sending basis state k to basis state images[k]."""
    m = np.zeros((len(images), len(images)), dtype=complex)
    m[images, np.arange(len(images))] = 1
    return m


# Local index bit k belongs to the k-th qubit given to the gate.
CNOT_MATRIX = permutation([0, 3, 2, 1])          # first qubit the control
SWAP_MATRIX = permutation([0, 2, 1, 3])
TOFFOLI_MATRIX = permutation([0, 1, 2, 7, 4, 5, 6, 3])
CZ_MATRIX = np.diag([1, 1, 1, -1]).astype(complex)


def embed(n, matrix, qubits, controls=()):
    """The 2^n operator applying `matrix` to `qubits` (bit k of its index on qubits[k])
    where every control qubit is 1, and the identity elsewhere."""
    index = np.arange(2**n)
    local = np.zeros_like(index)
    for k, q in enumerate(qubits):
        local |= ((index >> q) & 1) << k
    cleared = index & ~sum(1 << q for q in qubits)
    active = np.ones(2**n, dtype=bool)
    for c in controls:
        active &= ((index >> c) & 1) == 1
    out = np.zeros((2**n, 2**n), dtype=complex)
    for r in range(2 ** len(qubits)):
        rows = cleared.copy()
        for k, q in enumerate(qubits):
            rows |= ((r >> k) & 1) << q
        out[rows[active], index[active]] = matrix[r, local[active]]
    out[index[~active], index[~active]] = 1
    return out


# name: (constructor, number of qubits, number of angles, numpy matrix of the angles)
KINDS = {
    "H": (H, 1, 0, lambda: HADAMARD),
    "X": (X, 1, 0, lambda: PAULI["X"]),
    "Y": (Y, 1, 0, lambda: PAULI["Y"]),
    "Z": (Z, 1, 0, lambda: PAULI["Z"]),
    "I": (I, 1, 0, lambda: PAULI["I"]),
    "RX": (RX, 1, 1, lambda t: rotation("X", t)),
    "RY": (RY, 1, 1, lambda t: rotation("Y", t)),
    "RZ": (RZ, 1, 1, lambda t: rotation("Z", t)),
    "U1": (U1, 1, 1, phase),
    "U2": (U2, 1, 2, u2),
    "U3": (U3, 1, 3, u3),
    "CR": (CR, 2, 1, lambda t: np.diag([1, 1, 1, np.exp(1j * t)])),
    "CNOT": (CNOT, 2, 0, lambda: CNOT_MATRIX),
    "CZ": (CZ, 2, 0, lambda: CZ_MATRIX),
    "SWAP": (SWAP, 2, 0, lambda: SWAP_MATRIX),
    "TOFFOLI": (TOFFOLI, 3, 0, lambda: TOFFOLI_MATRIX),
    "BARRIER": (lambda *qs: BARRIER(list(qs)), 3, 0, lambda: np.eye(8)),
}


def random_circuit(rng, n, length):
    """An SDK circuit of random gates (random controls and inversions included) and its
    dense matrix."""
    circuit, matrix = QCircuit(), np.eye(2**n, dtype=complex)
    names = [k for k in KINDS if KINDS[k][1] <= n]
    for _ in range(length):
        make, width, num_angles, local = KINDS[names[rng.integers(len(names))]]
        qubits = [int(q) for q in rng.permutation(n)[:width]]
        angles = [float(a) for a in rng.uniform(-2 * np.pi, 2 * np.pi, num_angles)]
        free = [q for q in range(n) if q not in qubits]
        controls = [int(q) for q in rng.permutation(free)[: rng.integers(0, min(2, len(free)) + 1)]]
        gate, gate_matrix = make(*qubits, *angles), local(*angles)
        if controls:
            gate = gate.control(controls)
        if rng.random() < 0.3:
            gate, gate_matrix = gate.dagger(), gate_matrix.conj().T
        circuit << gate
        matrix = embed(n, gate_matrix, qubits, controls) @ matrix
    return circuit, matrix


def basis_state(n, value):
    """A circuit taking |0...0> to |value>."""
    circuit = QCircuit()
    for q in range(n):
        if (value >> q) & 1:
            circuit << X(q)
    return circuit


def sdk_unitary(circuit, n):
    """The matrix of an SDK circuit on n qubits, one column per basis state."""
    columns = [StateVector(n).evolve(QCircuit() << basis_state(n, v) << circuit).ndarray() for v in range(2**n)]
    return np.column_stack(columns)
