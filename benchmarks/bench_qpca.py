"""Time qpca (one component) on random two-feature data of growing size: one call, the share
of it spent in the classical part (centring, scatter matrix, eigenvalues), in building the
five-qubit circuit and in the two simulator runs (1000 and 8192 shots), and the call's time
divided by that of a classical PCA projection with numpy on the same data.

    PYTHONPATH=<stage dir> python benchmarks/bench_qpca.py [--samples 100 10000 1000000] [--repeats 20]
"""
import argparse
import time

import numpy as np

from pytarnix3.core import QCircuit, QProg
from vorededo_zaz.QPCA import QPCA


def median_seconds(func, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        func()
        times.append(time.perf_counter() - start)
    return float(np.median(times))


def classical_part(data):
    norm_x, scatter = QPCA._preprocessing(data)
    return norm_x, np.linalg.eig(scatter)[0]


def circuit(eigenvalues):
    q_list = list(range(5))
    tao = np.sum(eigenvalues) / 2
    cir = QCircuit()
    cir << QPCA._phase_estimation_cir(q_list, eigenvalues, tao, 2) << QPCA._transition_cir(q_list, 2)
    cir << QPCA._cnot_cir(q_list) << QPCA._transition_reverse_cir(q_list, 2)
    cir << QPCA._phase_estimation_reverse_cir(q_list, eigenvalues, tao, 2)
    return cir


def runs(cir):
    qm = QPCA._QMachine(5, 5)
    QPCA._init_cir(qm, None, 2)
    prog = QProg()
    prog << cir << QPCA._measure_cir(prog, qm.q_list, qm.q_list)
    qm.machine.run(prog, 8192)
    return qm.machine.result().get_prob_dict(qm.q_list)


def numpy_pca(data):
    centred = data - data.mean(axis=0)
    values, vectors = np.linalg.eigh(centred.T @ centred)
    return centred @ vectors[:, -1:]


def bench(samples, repeats):
    rng = np.random.default_rng(samples)
    data = rng.normal(size=(samples, 2)) @ np.array([[2.0, 0.5], [0.5, 1.0]])
    _, eigenvalues = classical_part(data)
    cir = circuit(eigenvalues)
    return {
        "samples": samples,
        "qpca": median_seconds(lambda: QPCA.qpca(data, 1), repeats),
        "classical": median_seconds(lambda: classical_part(data), repeats),
        "circuit": median_seconds(lambda: circuit(eigenvalues), repeats),
        "runs": median_seconds(lambda: runs(cir), repeats),
        "numpy": median_seconds(lambda: numpy_pca(data), repeats),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, nargs="+", default=[100, 10_000, 1_000_000])
    parser.add_argument("--repeats", type=int, default=20)
    args = parser.parse_args()

    header = (f"{'samples':>9} {'qpca ms':>9} {'classical %':>11} {'circuit %':>9} {'runs %':>7} {'rest %':>7} "
              f"{'qpca / numpy PCA':>16}")
    print(header)
    print("-" * len(header))
    for samples in args.samples:
        r = bench(samples, args.repeats)
        shares = [100 * r[part] / r["qpca"] for part in ("classical", "circuit", "runs")]
        print(f"{r['samples']:>9} {1e3 * r['qpca']:>9.3f} {shares[0]:>11.1f} {shares[1]:>9.1f} {shares[2]:>7.1f} "
              f"{100 - sum(shares):>7.1f} {r['qpca'] / r['numpy']:>16.2f}")


if __name__ == "__main__":
    main()
