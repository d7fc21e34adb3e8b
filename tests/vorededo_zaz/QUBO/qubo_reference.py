"""Independent references for the QUBO tests: Q(x) summed in the model's documented order,
brute-force minima, the states the SDK's state vector reaches, and the value of a diagonal
Pauli operator on a key."""
import itertools

import numpy as np

from pytarnix3.core import QCircuit, X
from pytarnix3.quantum_info import StateVector


def q_value(A, b, c, x):
    """Q(x) as the model documents its sum: float((c + L) + Q2), L the linear products added
    one by one from 0, Q2 the products of all n² entries of A added one by one from 0.0."""
    n = len(x)
    linear = 0
    for k in range(n):
        linear = linear + np.float64(b[k]) * x[k]
    pairs = 0.0
    for i in range(n):
        for j in range(n):
            pairs += float(A[i][j] * x[i] * x[j])
    return float(c + linear + pairs)


def assignments(n):
    """Every assignment of n binary variables, lexicographic with variable 0 first."""
    return [list(x) for x in itertools.product((0, 1), repeat=n)]


def brute_force(A, b, c):
    """(all minimisers in lexicographic order, minimum)."""
    values = [(x, q_value(A, b, c, x)) for x in assignments(len(b))]
    best = min(v for _, v in values)
    return [x for x, v in values if v == best], best


def state_after(circuit, n_qubits, ones=()):
    """The state vector after X on the listed qubits and then the circuit, from |0...0>."""
    prepared = QCircuit()
    for q in ones:
        prepared << X(q)
    prepared << circuit
    return StateVector(n_qubits).evolve(prepared).ndarray()


def basis_index(bits_by_qubit):
    """The basis index of {qubit: bit}."""
    return sum(bit << q for q, bit in bits_by_qubit.items())


def operator_value(operator, key):
    """The value of a diagonal Pauli operator on a key whose last character is qubit 0: the
    sum over terms of the real coefficient times (-1)^bit for each Z factor."""
    bits = [int(c) for c in reversed(key)]
    total = 0.0
    for term in operator.terms():
        sign = 1
        for factor in term.paulis():
            assert factor.pauli_char() == "Z"
            sign *= (-1) ** bits[factor.qbit()]
        total += term.coef().real * sign
    return total


def terms_of(operator):
    """{"Z0 Z1": coefficient, "": identity coefficient, ...}"""
    return {" ".join(f"{f.pauli_char()}{f.qbit()}" for f in t.paulis()): t.coef() for t in operator.terms()}
