"""Time the variational SVD: QSVD_min of random square matrices (8x8 at depth 8 by default),
split into the time per loss evaluation and scipy's own time per evaluation (SLSQP and its
finite differences), with the loss through the SDK (simulator, program, amplitude encoding,
two simulations) for comparison: the road a subclass that overrides `cir` takes.

    PYTHONPATH=<stage dir> python benchmarks/bench_QSVD.py [--sizes 4 8] [--depth 8] [--repeats 3]

scipy's share depends on its BLAS threads: on a machine whose cores are busy, multithreaded
BLAS makes it many times slower; OPENBLAS_NUM_THREADS=1 gives steady figures.
"""
import argparse
import time

import numpy as np

from vorededo_zaz.QSVD.QSVD import SVD


class ThroughTheSDK(SVD):
    """The same model; overriding cir sends every loss through the SDK."""

    def cir(self, qlist, para):
        return super().cir(qlist, para)


def seconds_per_call(func, calls):
    start = time.perf_counter()
    for _ in range(calls):
        func()
    return (time.perf_counter() - start) / calls


def bench(size, depth, seed):
    matrix = np.random.default_rng(seed).normal(size=(size, size))
    np.random.seed(seed)
    svd = SVD(matrix, depth=depth)
    start = time.perf_counter()
    par = svd.QSVD_min()
    run = time.perf_counter() - start

    # The same run again (same start, same evaluations) to count the evaluations.
    calls = 0
    original_loss = svd.loss

    def counting_loss(ls, return_type=True):
        nonlocal calls
        calls += 1
        return original_loss(ls, return_type)

    svd.loss = counting_loss
    np.testing.assert_array_equal(svd.QSVD_min(), par)
    del svd.loss

    loss = seconds_per_call(lambda: svd.loss(par), 5000)
    sdk = seconds_per_call(lambda: ThroughTheSDK(matrix, depth=depth).loss(par), 50)
    singular = np.linalg.svd(matrix, compute_uv=False)
    found = np.sort(np.diagonal(svd.return_diag(par)))[::-1]
    return {"size": size, "depth": depth, "calls": calls, "run": run, "loss": loss, "scipy": run / calls - loss,
            "sdk": sdk, "final": svd.loss(par), "error": float(np.max(abs(found - singular)))}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[4, 8])
    parser.add_argument("--depth", type=int, default=8)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    header = (f"{'matrix':>6} {'depth':>5} {'seed':>4} {'loss calls':>10} {'run s':>7} {'loss us':>8} "
              f"{'scipy us':>8} {'loss/scipy':>10} {'SDK road us':>11} {'speed-up':>8} {'final loss':>10} "
              f"{'sv error':>8}")
    print(header)
    print("-" * len(header))
    for size in args.sizes:
        for seed in range(args.repeats):
            r = bench(size, args.depth, seed)
            print(f"{size}x{size:<4} {r['depth']:>5} {seed:>4} {r['calls']:>10} {r['run']:>7.3f} {r['loss'] * 1e6:>8.1f} "
                  f"{r['scipy'] * 1e6:>8.1f} {r['loss'] / r['scipy']:>10.2f} {r['sdk'] * 1e6:>11.1f} "
                  f"{r['sdk'] / r['loss']:>8.0f} {r['final']:>10.1e} {r['error']:>8.1e}")
    print("\ntarget: loss/scipy <= 1 (a loss evaluation costs no more than scipy's own work per evaluation)")


if __name__ == "__main__":
    main()
