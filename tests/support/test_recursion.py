"""A callback that calls the module again ends in RecursionError, never in a crash: each call of
a function made by the support layer counts against the interpreter's recursion check,
weighed by the C stack it takes. Each case runs in a child interpreter, so that a stack
overflow fails the test instead of ending pytest."""
import os
import subprocess
import sys
import textwrap

import pytest

# Each statement defines `start()`, a call whose callback re-enters the module without end.
REENTRANT_CALLBACKS = {
    "support layer call_back": """
        from vorededo_zaz._testing.support_probe_a import call_back
        def again():
            return call_back(again)
        def start():
            call_back(again)
    """,
    "QAE preparation": """
        from vorededo_zaz.QAE.QAE import QAE
        def prepare(q):
            estimator.run()
        estimator = QAE(prepare, 2, 0, 1e-2)
        start = estimator.run
    """,
    "IQAE preparation": """
        from vorededo_zaz.QAE.QAE import IQAE
        def prepare(q):
            estimator.run()
        estimator = IQAE(prepare, 2, 0, 1e-2)
        start = estimator.run
    """,
    "Grover amp_operator preparation": """
        from vorededo_zaz.Grover.tarlisk import amp_operator
        def prepare(q):
            return amp_operator(q_input=q, in_operator=prepare)
        def start():
            amp_operator(q_input=[0, 1], in_operator=prepare)
    """,
    "SPSA objective": """
        from vorededo_zaz.QAOA.spsa import spsa_minimize
        def objective(x):
            return spsa_minimize(objective, x, maxiter=1)
        def start():
            spsa_minimize(objective, [0.5], maxiter=1)
    """,
}


def run_child(setup, recursion_limit, thread_stack_bytes=None):
    """Runs `start()` of `setup` in a fresh interpreter under the given recursion limit and
    returns the child's outcome; when a stack size is given, first on the main thread and
    then on a thread with that stack size."""
    body = "\n".join([
        "import sys, threading",
        f"sys.setrecursionlimit({recursion_limit})",
        textwrap.dedent(setup),
        "def attempt():",
        "    try:",
        "        start()",
        "    except RecursionError as error:",
        "        print('RecursionError', flush=True)",
        "    else:",
        "        print('returned', flush=True)",
    ])
    if thread_stack_bytes is None:
        body += "\nattempt()\n"
    else:
        body += (f"\nattempt()\nthreading.stack_size({thread_stack_bytes})\n"
                 "worker = threading.Thread(target=attempt)\nworker.start()\nworker.join()\n")
    child = subprocess.run([sys.executable, "-c", body], capture_output=True, text=True,
                           env=dict(os.environ), timeout=300)
    return child.returncode, child.stdout, child.stderr


@pytest.mark.parametrize("recursion_limit", [1000, 5000, 10**5, 10**6])
@pytest.mark.parametrize("case", list(REENTRANT_CALLBACKS))
def test_a_reentrant_callback_ends_in_recursion_error(case, recursion_limit):
    returncode, out, err = run_child(REENTRANT_CALLBACKS[case], recursion_limit)
    assert (returncode, out) == (0, "RecursionError\n"), err[-2000:]


@pytest.mark.parametrize("stack_bytes", [256 << 10, 1 << 20, 32 << 20])
@pytest.mark.parametrize("case", ["support layer call_back", "IQAE preparation"])
def test_a_thread_with_another_stack_size_is_protected_too(case, stack_bytes):
    returncode, out, err = run_child(REENTRANT_CALLBACKS[case], 10**6, stack_bytes)
    assert (returncode, out) == (0, "RecursionError\n" * 2), err[-2000:]


@pytest.mark.parametrize("thread_stack_bytes", [None, 1 << 20])
def test_c_recursion_at_the_deepest_callback_is_refused_not_overflowed(thread_stack_bytes):
    # Where the module refused to go deeper, the callback still runs the interpreter's own C
    # recursion (repr of a deeply nested list): its budget must have been lowered to what the
    # stack still holds.
    setup = """
        from vorededo_zaz.QAE.QAE import IQAE
        nested = []
        for _ in range(9000):
            nested = [nested]
        deepest = []
        def prepare(q):
            try:
                estimator.run()
            except RecursionError:
                if not deepest:
                    deepest.append(q)
                    repr(nested)
                raise
        estimator = IQAE(prepare, 2, 0, 1e-2)
        def start():
            deepest.clear()
            estimator.run()
    """
    returncode, out, err = run_child(setup, 10**6, thread_stack_bytes)
    expected = "RecursionError\n" * (1 if thread_stack_bytes is None else 2)
    assert (returncode, out) == (0, expected), err[-2000:]


def test_the_budget_is_given_back_after_each_call():
    # A call that ends (normally or by an error) leaves the interpreter's C recursion budget
    # as it found it: a deep C recursion still works after many calls.
    setup = """
        from vorededo_zaz._testing.support_probe_a import call_back
        def fail():
            raise ValueError
        for _ in range(20000):
            call_back(lambda: None)
            try:
                call_back(fail)
            except ValueError:
                pass
        nested = []
        for _ in range(9000):
            nested = [nested]
        def start():
            repr(nested)
    """
    returncode, out, err = run_child(setup, 1000)
    assert (returncode, out) == (0, "returned\n"), err[-2000:]
