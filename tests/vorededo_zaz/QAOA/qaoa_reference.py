"""Independent references for the QAOA tests: operator terms as plain dicts, circuits as gate
tuples, a dense numpy simulation of the QAOA state and brute-force MaxCut."""
import itertools
import re

import numpy as np
import sympy as sp

_GATE_LINE = re.compile(r"^\s*(\w+)(\.dagger)? ([^(]*?)(?: \(([^)]*)\))?(?: controlled by (.*))?$")


def terms_of(operator):
    """{"Z0 Z1": coef, "": identity coef, ...} as `terms()` yields them."""
    out = {}
    for term in operator.terms():
        key = " ".join(f"{f.pauli_char()}{f.qbit()}" for f in term.paulis())
        out[key] = term.coef()
    return out


def assert_terms(operator, expected):
    got = terms_of(operator)
    assert set(got) == set(expected), (got, expected)
    for key, coef in expected.items():
        assert abs(got[key] - coef) < 1e-12, (key, got[key], coef)


def gates_of(circuit):
    """[(name, (qubits...), (angles...)), ...] read from the circuit's text form."""
    gates = []
    for line in str(circuit).splitlines()[1:]:
        m = _GATE_LINE.match(line)
        assert m, line
        name, _, qubits, angles, _ = m.groups()
        qs = tuple(int(q) for q in re.findall(r"q\[(\d+)\]", qubits))
        ang = tuple(float(a) for a in angles.split(", ")) if angles else ()
        gates.append((name, qs, ang))
    return gates


def z_terms(operator):
    """[(real coefficient, [qubits of the Z factors])] of a diagonal operator."""
    return [(t.coef().real, [f.qbit() for f in t.paulis() if f.is_Z()]) for t in operator.terms()]


def bits_table(n):
    """Row i holds the bits of basis index i, bit k in column k."""
    return (np.arange(2**n)[:, None] >> np.arange(n)) & 1


def diagonal(terms, n):
    """Eigenvalue of sum c * Z..Z on every basis state (identity terms included)."""
    z = 1 - 2 * bits_table(n)
    return sum((c * np.prod(z[:, qs], axis=1) for c, qs in terms), np.zeros(2**n))


def _apply_one_qubit(psi, n, k, gate):
    psi = psi.reshape(2 ** (n - 1 - k), 2, 2**k)
    return np.einsum("ab,xby->xay", gate, psi).reshape(-1)


def qaoa_probabilities(terms, n, gammas, betas):
    """Probabilities of H^n, then per layer exp(-i g H) and exp(+i b X) on every qubit."""
    energies = diagonal([(c, qs) for c, qs in terms if qs], n)
    psi = np.full(2**n, 2 ** (-n / 2), dtype=complex)
    for g, b in zip(gammas, betas):
        psi = psi * np.exp(-1j * g * energies)
        mixer = np.array([[np.cos(b), 1j * np.sin(b)], [1j * np.sin(b), np.cos(b)]])
        for k in range(n):
            psi = _apply_one_qubit(psi, n, k, mixer)
    return {format(i, f"0{n}b"): p for i, p in enumerate(np.abs(psi) ** 2)}


def maxcut_sympy(n, edges):
    """Minus the cut size, in binary symbols x0..x(n-1)."""
    x = sp.symbols(f"x0:{n}")
    return -sum(x[i] + x[j] - 2 * x[i] * x[j] for i, j in edges)


def cut_size(bits, edges):
    return sum(bits[i] != bits[j] for i, j in edges)


def best_cuts(n, edges):
    """Keys (qubit 0 right-most) of every maximum cut, and the maximum."""
    sizes = {"".join(map(str, reversed(b))): cut_size(b, edges) for b in itertools.product((0, 1), repeat=n)}
    best = max(sizes.values())
    return {k for k, v in sizes.items() if v == best}, best
