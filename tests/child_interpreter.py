"""Scripts run in a fresh interpreter: for behaviour that could crash the interpreter that runs
the tests (threads sharing objects, exit with daemon threads inside a call)."""
import os
import re
import subprocess
import sys
import textwrap

# Every script here ends within seconds when the behaviour is right; a hang fails the test.
SCRIPT_TIMEOUT_SECONDS = 120


def run_script(*parts):
    """Runs the parts of a script, each dedented on its own, one after the other in a fresh
    interpreter, and returns (returncode, stdout, stderr)."""
    script = "\n".join(textwrap.dedent(part) for part in parts)
    child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                           env=dict(os.environ), timeout=SCRIPT_TIMEOUT_SECONDS)
    return child.returncode, child.stdout, child.stderr


def layered_circuit(n, layers, name="circuit"):
    """Lines of a script that build the circuit `name`: `layers` layers of RX on each of `n`
    qubits and a CNOT ladder. From 17 qubits on, the engine's threads share each pass over the
    state."""
    return textwrap.dedent(f"""
        from pytarnix3.core import CNOT, QCircuit, RX
        {name} = QCircuit()
        for layer in range({layers}):
            for q in range({n}):
                {name} << RX(q, 0.1 * q + 0.01 * layer)
            for q in range({n - 1}):
                {name} << CNOT(q, q + 1)
    """)


def address_sanitizer_is_loaded():
    """Whether AddressSanitizer's runtime (GCC's or Clang's) is mapped into this process, by
    preloaded or with an instrumented module; the interpreter a test starts runs under it too."""
    with open("/proc/self/maps") as maps:
        return any(re.search(r"/lib(asan|clang_rt\.asan)[^/]*\.so", line) for line in maps)
