"""Time Feature_Selection.get_his_res (200 SPSA steps, 601 loss evaluations) on mRMR problems
of random data: redundancy |corr(x_i, x_j)| as the quadratic term, minus relevance
|corr(x_i, y)| as the linear one, select_num 4. The module evaluates each loss on the C(n, 4)
reachable outcomes in C++; the "Python road" column is one evaluation through a subclass that
overrides Circuit (by itself), which makes the module simulate the whole register and loop
over its 2^n outcomes, times 601; the last column is their ratio (target >= 2).

    PYTHONPATH=<stage dir> python benchmarks/bench_fenmoor.py [--features 12 16] [--repeats 3]
"""
import argparse

import numpy as np

from vorededo_zaz.QmRMR.fenmoor import Feature_Selection

from timing import median_seconds


class ThroughCircuit(Feature_Selection):
    def Circuit(self, qbs, para):
        return super().Circuit(qbs=qbs, para=para)


def mrmr_problem(n, rng, samples=200):
    data = rng.normal(size=(samples, n))
    data[:, n // 2:] += 0.8 * data[:, : n - n // 2]  # redundant pairs
    target = data[:, :3].sum(axis=1) + rng.normal(size=samples)
    corr = np.abs(np.corrcoef(np.column_stack([data, target]), rowvar=False))
    quadratic = corr[:n, :n] - np.eye(n)
    return quadratic, -corr[:n, n]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--features", type=int, nargs="+", default=[12, 16])
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    header = f"{'features':>8} {'get_his_res s':>13} {'Python road s':>13} {'ratio':>7}  selected"
    print(header)
    print("-" * len(header))
    for n in args.features:
        rng = np.random.default_rng(n)
        quadratic, linear = mrmr_problem(n, rng)
        ini_para = rng.uniform(0, np.pi, (n // 2) * (n - 1))
        result = []

        def run():
            # A new objective each time (the module keeps the energies of the last one).
            tweaked = quadratic + 1e-12 * len(result)
            result.append(Feature_Selection(tweaked, linear, 4).get_his_res(ini_para))

        seconds = median_seconds(run, args.repeats)
        slow = ThroughCircuit(quadratic, linear, 4)
        python_road = 601 * median_seconds(lambda: slow.cal_loss(ini_para), args.repeats)
        chosen = [j for j, bit in enumerate(result[-1][1]) if bit]
        print(f"{n:>8} {seconds:>13.3f} {python_road:>13.2f} {python_road / seconds:>7.0f}  {chosen}")


if __name__ == "__main__":
    main()
