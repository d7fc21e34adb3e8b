"""Runs a script in fresh interpreters with different thread counts of the simulator."""
import os
import subprocess
import sys


def outputs_with_thread_counts(script, counts=("1", "3")):
    """The standard output of `script`, run once per thread count."""
    outputs = []
    for threads in counts:
        env = dict(os.environ, OMP_NUM_THREADS=threads)
        outputs.append(subprocess.run([sys.executable, "-c", script], env=env, check=True,
                                      capture_output=True, text=True).stdout)
    return outputs
