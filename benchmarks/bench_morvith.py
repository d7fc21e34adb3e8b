"""Time QSpare_Code.Quantum_Res on a random probability vector, in both modes, with the
default cut and with a cut of a quarter of the coefficients. In mode "walsh" the module
computes the retained coefficients in double precision; the "sympy road" column times the
same call through a subclass that overrides Transform (by itself), which makes the module
take the road through sympy's fwht, and the last column is their ratio (target >= 2).

    PYTHONPATH=<stage dir> python benchmarks/bench_morvith.py [--qubits 12] [--repeats 5]
"""
import argparse

import numpy as np

from vorededo_zaz.morvith.morvith import QSpare_Code

from timing import median_seconds


class ThroughSympy(QSpare_Code):
    def Transform(self, amp):
        return super().Transform(amp)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qubits", type=int, nargs="+", default=[12])
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    header = f"{'qubits':>6} {'mode':>8} {'cut':>6} {'Quantum_Res s':>13} {'sympy road s':>12} {'ratio':>7}"
    print(header)
    print("-" * len(header))
    for n in args.qubits:
        prob = np.random.default_rng(n).random(2 ** n)
        prob = list(prob / prob.sum())
        for mode in ("walsh", "fourier"):
            for cut in (None, 2 ** n // 4):
                code = QSpare_Code(prob, cut, mode)
                seconds = median_seconds(code.Quantum_Res, args.repeats)
                line = f"{n:>6} {mode:>8} {code.cut:>6} {seconds:>13.4f}"
                if mode == "walsh":
                    slow = median_seconds(ThroughSympy(prob, cut, mode).Quantum_Res, args.repeats)
                    line += f" {slow:>12.4f} {slow / seconds:>7.1f}"
                print(line)


if __name__ == "__main__":
    main()
