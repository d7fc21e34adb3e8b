"""Time QAOA on MaxCut of random 3-regular graphs, given as a sympy expression and as a
PauliOperator: one run (3 layers, COBYLA, at most 100 iterations), then the cost of one loss
evaluation, the share of it that is simulation (the rest is probability read-out and loss),
and, for comparison, the read-out through the probability dict plus the loss over it.

    PYTHONPATH=<stage dir> python benchmarks/bench_qaoa.py [--nodes 12 16] [--repeats 20]

Seconds depend on the machine and on what else runs on it; OMP_NUM_THREADS sets the
simulator's thread count.
"""
import argparse
import time

import numpy as np
import sympy as sp

from pytarnix3.core import CPUQVM, QProg
from vorededo_zaz.QAOA import qaoa
from vorededo_zaz.QAOA.qaoa import QAOA

from graphs import random_3_regular


def maxcut_problem(n, edges):
    x = sp.symbols(f"x0:{n}")
    return -sum(x[i] + x[j] - 2 * x[i] * x[j] for i, j in edges)


def median_seconds(func, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        func()
        times.append(time.perf_counter() - start)
    return float(np.median(times))


def simulation_seconds(q, paras, repeats):
    """Median seconds of the simulation stage of one exact evaluation at `paras`: simulator,
    program, circuit and run, as the evaluation makes them."""
    layer = q.layer
    gammas, betas = paras[:layer], paras[layer:]

    def simulate():
        qvm = CPUQVM()
        prog = QProg(q.problem_dimension)
        prog << q._qaoa_circuit(prog.qubits(), gammas, betas)
        qvm.run(prog, shots=1)

    return median_seconds(simulate, repeats)


def dict_road_seconds(q, paras, repeats):
    """Median seconds of the probability dict and the default loss over it, the road of an
    evaluation whose run or loss a caller replaced."""
    layer = q.layer
    gammas, betas = paras[:layer], paras[layer:]
    qvm = CPUQVM()
    prog = QProg(q.problem_dimension)
    qlist = prog.qubits()
    prog << q._qaoa_circuit(qlist, gammas, betas)
    qvm.run(prog, shots=1)

    def read_and_loss():
        probs = qaoa.parse_quantum_result_dict(qvm.result().get_prob_dict(), qlist, select_max=-1)
        q._loss_function_default(probs)

    return median_seconds(read_and_loss, repeats)


def bench(n, form, repeats):
    rng = np.random.default_rng(n)
    problem = maxcut_problem(n, random_3_regular(n, rng))
    if form == "PauliOperator":
        problem = qaoa.problem_to_z_operator(problem)
    np.random.seed(0)
    q = QAOA(problem)
    start = time.perf_counter()
    _, paras, loss = q.run(layer=3, optimizer="COBYLA", optimizer_option={"options": {"maxiter": 100}})
    run_seconds = time.perf_counter() - start

    cold = QAOA(problem)
    cold.layer, cold.shots, cold.loss_type = 3, -1, "default"
    first = median_seconds(lambda: cold._loss_function(paras), 1)
    warm = median_seconds(lambda: cold._loss_function(paras), repeats)
    sim = simulation_seconds(cold, paras, repeats)
    dict_road = dict_road_seconds(cold, paras, repeats)
    return {"n": n, "form": form, "evals": q.iter, "run": run_seconds, "first": first, "warm": warm,
            "sim": sim, "dict_road": dict_road}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nodes", type=int, nargs="+", default=[12, 16])
    parser.add_argument("--repeats", type=int, default=20)
    args = parser.parse_args()

    header = (f"{'nodes':>5} {'problem':>13} {'evals':>5} {'run s':>8} {'1st eval s':>10} {'eval s':>9} "
              f"{'sim %':>6} {'rest %':>6} {'dict road s':>11}")
    print(header)
    print("-" * len(header))
    rows = []
    for n in args.nodes:
        for form in ("sympy", "PauliOperator"):
            r = bench(n, form, args.repeats)
            rows.append(r)
            share = 100 * r["sim"] / r["warm"]
            print(f"{r['n']:>5} {r['form']:>13} {r['evals']:>5} {r['run']:>8.3f} {r['first']:>10.4f} "
                  f"{r['warm']:>9.5f} {share:>6.1f} {100 - share:>6.1f} {r['dict_road']:>11.5f}")
    print()
    for n in args.nodes:
        sym, op = (next(r for r in rows if r["n"] == n and r["form"] == f) for f in ("sympy", "PauliOperator"))
        print(f"{n} nodes: sympy / PauliOperator seconds per evaluation after the first = "
              f"{sym['warm'] / op['warm']:.2f} (target <= 1.5); "
              f"simulation share of an evaluation at this size = {100 * op['sim'] / op['warm']:.0f}%")


if __name__ == "__main__":
    main()
