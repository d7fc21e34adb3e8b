"""Time the QUBO solvers' hot paths: Grover adaptive search of `QUBO_GAS_pelmar` on a
12-variable integer model whose value register has 8 qubits (20 qubits in all), and the
exhaustive `qubobytraversal`.

Search rows are medians of ratios taken back to back in the same run, so they read the same on
any machine: the time per Grover iteration divided by one `numpy.copyto` of a 20-qubit state
(a full read and write of the state vector). "one search" is `QUBO_GAS_pelmar.run` stopped
after its first search (one iteration, circuits built and run, outcome checked); the
k-iteration search is the circuit a later search builds (`Grover.cir` around the solver's
oracle), built and run for one shot. The oracle is 2·(n·m + n(n-1)/2·m) controlled U1 gates
plus two value-register Fourier transforms.

The traversal row compares `qubobytraversal` with the same search through a `function_value`
override (the road the module takes when the method is replaced).

    PYTHONPATH=<stage dir> python benchmarks/bench_QUBO.py [--iterations 4] [--repeats 5]

The figures depend on the thread count (OMP_NUM_THREADS) and on what else runs.
"""
import argparse

import numpy as np
import sympy as sp

from pytarnix3.core import CPUQVM, QProg
from vorededo_zaz.Grover import Grover, GroverAdaptiveSearch
from vorededo_zaz.QUBO.QUBO import QUBO_GAS_pelmar, QuadraticBinary
from vorededo_zaz.plugin import measure_all

from timing import Copy, seconds

N_VARIABLES = 12
N_VALUE = 8


def integer_model(n, seed):
    """A sympy expression with integer coefficients in [-5, 5] on every variable and pair."""
    rng = np.random.default_rng(seed)
    x = sp.symbols(f"x0:{n}")
    linear = sum(int(rng.integers(-5, 6)) * x[i] for i in range(n))
    pairs = sum(int(rng.integers(-5, 6)) * x[i] * x[j] for i in range(n) for j in range(i + 1, n))
    return linear + pairs + int(rng.integers(-5, 6))


def search_program(solver, current_min, iterations):
    """The program of one search of the adaptive search at `current_min`, as it builds it."""
    gas = GroverAdaptiveSearch(init_value=current_min, n_index=N_VARIABLES,
                               oracle_circuit=solver._flip_oracle_function)
    n_value = solver._n_value_function(current_min)
    qubits = QProg(N_VARIABLES + n_value).qubits()
    index = qubits[:N_VARIABLES]
    circuit = Grover(in_operator=gas._init_circuit, flip_operator=gas._oracle_circuit).cir(
        q_input=qubits, q_flip=qubits, q_zero=index, iternum=iterations)
    prog = QProg()
    prog << circuit << measure_all(index, index)
    return prog


class ThroughPython(QuadraticBinary):
    def function_value(self, var_array):
        return super().function_value(var_array)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--iterations", type=int, default=4)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    k = args.iterations

    solver = QUBO_GAS_pelmar(integer_model(N_VARIABLES, seed=1))
    _, minimum = solver.qubobytraversal()
    widths = {solver._n_value_function(solver.constant), solver._n_value_function(minimum)}
    assert widths == {N_VALUE}, widths
    n = N_VARIABLES + N_VALUE
    copy = Copy(n)
    qvm = CPUQVM()
    prog = search_program(solver, minimum, k)
    qubits = list(range(n))

    def one_search():
        solver.run(continue_times=1, init_value=minimum)  # no improvement: stops after one search

    rows = {"one search, end to end": [], "search end to end": [], "build": [], "run": [], "oracle build": []}
    for _ in range(args.repeats):
        baseline = copy.seconds()
        rows["one search, end to end"].append(seconds(one_search) / baseline)
        rows["search end to end"].append(seconds(lambda: qvm.run(search_program(solver, minimum, k), shots=1))
                                         / k / baseline)
        rows["build"].append(seconds(lambda: search_program(solver, minimum, k)) / k / baseline)
        rows["run"].append(seconds(lambda: qvm.run(prog, shots=1)) / k / baseline)
        rows["oracle build"].append(seconds(lambda: solver._flip_oracle_function(qubits, minimum)) / baseline)
    baseline_ms = 1e3 * float(np.median([copy.seconds() for _ in range(args.repeats)]))

    traversal_model = {"quadratic": solver.quadratic, "linear": solver.linear, "constant": solver.constant}
    fast = np.median([seconds(QuadraticBinary(traversal_model).qubobytraversal) for _ in range(args.repeats)])
    slow = seconds(ThroughPython(traversal_model).qubobytraversal)

    gates = 2 * (N_VARIABLES * N_VALUE + N_VARIABLES * (N_VARIABLES - 1) // 2 * N_VALUE)
    print(f"baseline: numpy.copyto of a {n}-qubit state = {baseline_ms:.2f} ms (median of {args.repeats})")
    print(f"model: {N_VARIABLES} variables, {N_VALUE} value qubits, {gates} controlled U1 gates per oracle")
    print()
    unit = "state copies per Grover iteration"
    table = [
        ("QUBO_GAS_pelmar: one search (1 iteration), end to end", np.median(rows["one search, end to end"]), unit,
         "<= 30"),
        (f"search of {k} iterations, end to end", np.median(rows["search end to end"]), unit, "<= 30"),
        ("  of which the circuits and the program", np.median(rows["build"]), unit, ""),
        ("  of which CPUQVM.run, one shot", np.median(rows["run"]), unit, ""),
        ("one oracle (_flip_oracle_function), built", np.median(rows["oracle build"]), "state copies", ""),
        (f"qubobytraversal, {N_VARIABLES} variables", 1e3 * fast, "ms", ""),
        ("  through a function_value override / direct", slow / fast, "ratio", ">= 2"),
    ]
    print(f"{'workload':<56} {'value':>9}  {'unit':<34} target")
    for name, value, unit_name, target in table:
        print(f"{name:<56} {value:>9.3f}  {unit_name:<34} {target}")


if __name__ == "__main__":
    main()
