"""Independent references for the Dicke-state and XY-mixer tests: gates read back from a
circuit's text form, a circuit's unitary read from its Choi state, and Dicke state vectors."""
import math

import numpy as np
import pytest

from pytarnix3.core import CNOT, H, QCircuit
from pytarnix3.quantum_info import StateVector


def _indices(text):
    return [int(part.split("]")[0]) for part in text.split("q[")[1:]]


def gate_list(circuit):
    """(name, qubits, controls, angles) of every gate, read from the circuit's text form."""
    gates = []
    for line in str(circuit).splitlines()[1:]:
        head, _, controls = line.strip().partition(" controlled by ")
        head, _, angles = head.partition(" (")
        name, _, qubits = head.partition(" ")
        values = [float(a) for a in angles.rstrip(")").split(",")] if angles else []
        gates.append((name, _indices(qubits), _indices(controls), values))
    return gates


def assert_gates(circuit, expected):
    actual = gate_list(circuit)
    assert [g[:3] for g in actual] == [g[:3] for g in expected]
    for got, want in zip(actual, expected):
        assert got[3] == pytest.approx(want[3], rel=1e-14, abs=1e-14)


def unitary(circuit, n):
    """The circuit's unitary on n qubits, read from its Choi state on 2n qubits."""
    choi = QCircuit()
    for q in range(n):
        choi << H(n + q) << CNOT(n + q, q)
    choi << circuit
    amplitudes = StateVector(2 * n).evolve(choi).ndarray()
    return amplitudes.reshape(2**n, 2**n).T * np.sqrt(2**n)


def dicke(n, k):
    """The Dicke state of weight k on n qubits: every string of weight k with 1/sqrt(C(n, k))."""
    v = np.array([1.0 if i.bit_count() == k else 0.0 for i in range(2**n)], dtype=complex)
    return v / math.sqrt(math.comb(n, k))
