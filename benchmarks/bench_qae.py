"""Amplitude estimation: canonical QAE (8 work qubits, 10 evaluation qubits) and iterative IQAE
(epsilon 1e-4), end to end, and the canonical run's two roads side by side on a smaller size
(the road that builds every controlled copy takes minutes at 8 + 10 qubits).

    .venv/bin/python benchmarks/bench_qae.py [--repeats N]
"""
import argparse
import math

from pytarnix3.core import CPUQVM, QCircuit, RY, X, set_random_seed
from vorededo_zaz.QAE.QAE import IQAE, QAE

from timing import median_seconds


class BuildingMachine(CPUQVM):
    """A machine other than the SDK's own: the run builds and simulates the whole program."""


def chain(q):
    circuit = QCircuit()
    for i, qubit in enumerate(q):
        circuit << RY(qubit, 0.3 + 0.1 * i)
    for a, b in zip(q, q[1:]):
        circuit << X(b).control([a])
    return circuit


def canonical(qnumber, n_anc, machine=None):
    qae = QAE(chain, qnumber, -1, 2.0 ** -n_anc, "1")
    if machine is not None:
        qae.machine = machine
    return qae.run()


def iterative(epsilon):
    def prepare(q):
        circuit = QCircuit()
        circuit << RY(q[0], 2 * math.asin(math.sqrt(0.3)))
        return circuit
    set_random_seed(11)
    return IQAE(prepare, 1, 0, epsilon).run()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    rows = [
        ("QAE, 8 work + 10 evaluation qubits", median_seconds(lambda: canonical(8, 10), args.repeats), "s", "< 1"),
        ("IQAE, epsilon 1e-4", median_seconds(lambda: iterative(1e-4), args.repeats), "s", "< 1"),
        ("IQAE, epsilon 1e-7", median_seconds(lambda: iterative(1e-7), args.repeats), "s", ""),
    ]
    fast = median_seconds(lambda: canonical(5, 7), args.repeats)
    built = median_seconds(lambda: canonical(5, 7, BuildingMachine()), args.repeats)
    rows.append(("QAE, 5 + 7 qubits: from one operator", fast, "s", ""))
    rows.append(("QAE, 5 + 7 qubits: program built and run", built, "s", ""))
    rows.append(("  ratio", built / fast, "x", ">= 2"))
    print(f"{'workload':45} {'value':>10}  {'unit':6} target")
    for name, value, unit, target in rows:
        print(f"{name:45} {value:10.4f}  {unit:6} {target}")


if __name__ == "__main__":
    main()
