"""Independent references for the Grover search tests: circuits assembled gate by gate from
the SDK, amplitudes and unitaries read from the SDK's state vectors, and Grover searches
simulated with dense numpy matrices."""
import numpy as np

from pytarnix3.core import QCircuit, X
from pytarnix3.quantum_info import StateVector


def circuit_of(*pieces):
    """A new circuit holding the gates and circuits given, in order."""
    circuit = QCircuit()
    for piece in pieces:
        circuit << piece
    return circuit


def same_gates(a, b):
    """The two circuits list the same gates (names, qubits, controls, inversion) in order."""
    return str(a) == str(b)


def amplitudes(circuit, n):
    return StateVector(n).evolve(circuit).ndarray()


def index_of(key):
    """The basis index of a probability-dict key: its last character is qubit 0."""
    return int(key, 2)


def basis_preparation(key, qubits):
    """X gates taking the all-zero state of `qubits` to the key's state (last character on
    qubits[0]); qubits past the key's length stay at 0."""
    return circuit_of(*(X(qubits[k]) for k, c in enumerate(reversed(key)) if c == "1"))


def unitary(circuit, n):
    """The circuit's unitary on n qubits, column by column."""
    columns = []
    for x in range(2**n):
        key = format(x, f"0{n}b") if n else ""
        columns.append(amplitudes(circuit_of(basis_preparation(key, list(range(n))), circuit), n))
    return np.array(columns).T


def hadamard_layer(n):
    h = np.array([[1, 1], [1, -1]]) / np.sqrt(2)
    out = np.ones((1, 1))
    for _ in range(n):
        out = np.kron(h, out)
    return out


def phase_flip(n, indices):
    """The diagonal operator multiplying the listed basis states by -1 (each once)."""
    d = np.ones(2**n)
    for i in indices:
        d[i] *= -1
    return np.diag(d)


def grover_state(n, marks, iterations):
    """The state after the Hadamard layer and `iterations` applications of
    H (I - 2|0><0|) H O, with O the phase flip of the marked keys: the operator that the
    Grover circuit of marked strings applies, built from dense matrices."""
    hn = hadamard_layer(n)
    operator = hn @ phase_flip(n, [0]) @ hn @ phase_flip(n, [index_of(k) for k in marks])
    state = hn[:, 0].astype(complex)
    for _ in range(iterations):
        state = operator @ state
    return state


def success_probability(state, marks):
    return float(sum(abs(state[index_of(k)]) ** 2 for k in set(marks)))
