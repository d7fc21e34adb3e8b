"""Time QAOA on MaxCut of random 3-regular graphs, given as a sympy expression and as a
PauliOperator: one run (3 layers, COBYLA, at most 100 iterations), then the cost of one loss
evaluation, the share of it that is simulation (the rest is probability read-out and loss),
and, for comparison, the read-out through the probability dict plus the loss over it.

A second table holds the module's C++ shortcuts against the ordinary road they stand for
(each kept only while it saves at least half of its workload):
- exact read-out: a warm loss evaluation, against one whose run_qaoa_circuit a subclass
  replaced (the probability dict, the parser and the loss over the dict);
- energies in C++: the first loss evaluation, which computes the energy of every outcome,
  against self.calculate_energy for every outcome (projected: a dict-road evaluation plus
  2^n calls, their time taken from 256 calls).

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
from timing import median_seconds


def maxcut_problem(n, edges):
    x = sp.symbols(f"x0:{n}")
    return -sum(x[i] + x[j] - 2 * x[i] * x[j] for i, j in edges)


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


class DictRoad(QAOA):
    """The ordinary road of a loss evaluation: run_qaoa_circuit is not the class's own."""

    def run_qaoa_circuit(self, gammas, betas, shots=-1):
        return super().run_qaoa_circuit(gammas, betas, shots)


def evaluated_object(cls, problem, paras):
    """A QAOA object of class `cls` after its first loss evaluation at `paras`."""
    q = cls(problem)
    q.layer, q.shots, q.loss_type = 3, -1, "default"
    q._loss_function(paras)
    return q


def shortcut_rows(n, problem, form, paras, repeats):
    """(shortcut, nodes, problem form, seconds by the ordinary road, seconds by the shortcut)."""
    shortcut = evaluated_object(QAOA, problem, paras)
    ordinary = evaluated_object(DictRoad, problem, paras)
    warm = median_seconds(lambda: shortcut._loss_function(paras), repeats)
    dict_road = median_seconds(lambda: ordinary._loss_function(paras), repeats)

    fresh = QAOA(problem)
    fresh.layer, fresh.shots, fresh.loss_type = 3, -1, "default"
    first = median_seconds(lambda: fresh._loss_function(paras), 1)
    keys = list(shortcut.energy_dict)[:: max(1, 2**n // 256)]
    start = time.perf_counter()
    for key in keys:
        shortcut.calculate_energy([int(c) for c in reversed(key)])
    per_key = (time.perf_counter() - start) / len(keys)
    by_method = dict_road + 2**n * per_key
    return [("exact read-out, warm evaluation", n, form, dict_road, warm),
            ("energies in C++, 1st evaluation*", n, form, by_method, first)]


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
            "sim": sim, "dict_road": dict_road, "shortcuts": shortcut_rows(n, problem, form, paras, repeats)}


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
    print()
    header = f"{'shortcut':<34} {'nodes':>5} {'problem':>13} {'ordinary s':>10} {'shortcut s':>10} {'ratio':>6}"
    print(header)
    print("-" * len(header))
    for r in rows:
        for name, n, form, ordinary, shortcut in r["shortcuts"]:
            print(f"{name:<34} {n:>5} {form:>13} {ordinary:>10.5f} {shortcut:>10.5f} {ordinary / shortcut:>6.1f}")
    print("* the ordinary road projected: a dict-road evaluation plus 2^n calls of calculate_energy")


if __name__ == "__main__":
    main()
