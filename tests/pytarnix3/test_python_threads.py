"""The library shares the interpreter as plain Python does: a long call on one thread lets the
others run and lets Ctrl-C reach the main thread; the interpreter exits as it would without the
library while daemon threads are inside calls, waiting for none of them; a forked child works."""
import re

import pytest

from child_interpreter import layered_circuit, run_script
from interruption import reenters_during

# A run of many seconds, minutes on one thread.
LONG_RUN = layered_circuit(22, 3000) + """
from pytarnix3.core import CPUQVM, QProg
long_run = QProg(22) << circuit
"""

# Calls that run for many seconds, each started on a daemon thread that is inside it at exit.
LONG_CALLS = {
    "k-means fit": """
        import numpy as np
        from vorededo_zaz.QKmeans.Clorvane import Clorvane
        data = np.random.default_rng(0).normal(size=(200000, 2))
        call = lambda: Clorvane(k=3, tol=1e-12).fit(data)
    """,
    "kernel matrix": """
        import numpy as np
        from vorededo_zaz.QSVM.brossim import QuantumKernel_drevik
        X = np.random.default_rng(0).random((2500, 3))
        call = lambda: QuantumKernel_drevik(n_qbits=2).evaluate(X)
    """,
    "QUBO traversal": """
        import numpy as np
        from vorededo_zaz.QUBO.QUBO import QuadraticBinary
        rng = np.random.default_rng(0)
        n = 28
        model = QuadraticBinary({"quadratic": rng.integers(-3, 4, size=(n, n)).tolist(),
                                 "linear": rng.integers(-3, 4, size=n).tolist(), "constant": 0})
        call = model.qubobytraversal
    """,
    "simulation": LONG_RUN + "call = lambda: CPUQVM().run(long_run, 1)\n",

    "QAOA training": """
        from pytarnix3.hamiltonian import PauliOperator
        from vorededo_zaz.QAOA.qaoa import QAOA
        qaoa = QAOA(PauliOperator({"Z0": 1.0, "Z1": -0.5, "Z0 Z1": 0.75}))
        call = lambda: qaoa.run(optimizer="SPSA", optimizer_option={"maxiter": 2**70})
    """,
    "mRMR loss": """
        import numpy as np
        from vorededo_zaz.QmRMR.fenmoor import Feature_Selection
        call = lambda: Feature_Selection(np.eye(24), np.ones(24), 12).get_his_res(np.zeros(12 * 23))
    """,
    "Grover circuit": """
        import itertools
        from vorededo_zaz.Grover.tarlisk import mark_data_reflection
        call = lambda: mark_data_reflection([0], itertools.repeat("1"))
    """,
    "amplitude estimation": """
        from pytarnix3.core import H, QCircuit
        from vorededo_zaz.QAE.QAE import QAE
        def hadamard(q):
            c = QCircuit()
            c << H(q[0])
            return c
        estimator = QAE(hadamard, 2, [0], 0.1, "1")
        estimator.n_anc = 24
        call = estimator.run
    """,
    "SVD loss": """
        import numpy as np
        from vorededo_zaz.QSVD.QSVD import SVD
        svd = SVD(np.ones((1024, 1024)), depth=2)
        svd.iter_depth = 2**16
        call = lambda: svd.loss(np.zeros(20 * 2**16))
    """,
    "SVR kernel": """
        import numpy as np
        from vorededo_zaz.QSVR.QSVR import Quantum_SVR
        model = Quantum_SVR(np.arange(8.0).reshape(4, 2), np.arange(4.0))
        x = np.random.default_rng(1).uniform(0, 1, (1000, 2)).astype(np.float32)
        call = lambda: model.k_kernel(x, x)
    """,
}


@pytest.mark.parametrize("case", list(LONG_CALLS))
def test_the_interpreter_exits_cleanly_while_a_daemon_thread_is_inside_a_call(case):
    returncode, out, err = run_script(LONG_CALLS[case], """
        import threading, time
        worker = threading.Thread(target=call, daemon=True)
        worker.start()
        time.sleep(0.5)
        print("exiting inside the call:", worker.is_alive(), flush=True)
    """)
    assert (returncode, out, err) == (0, "exiting inside the call: True\n", "")


# Daemon threads inside a library call at exit, each where the interpreter ends it when it asks
# for the GIL, or where it never returns from: none may delay exit, print, or crash it.
INSIDE_A_CALL_AT_EXIT = {
    "a callback blocked for good": """
        import threading
        from vorededo_zaz.QAOA.spsa import spsa_minimize
        never = threading.Event()
        call = lambda: spsa_minimize(lambda x: never.wait() or 0.0, [1.0])
    """,
    "a callback waiting on a queue": """
        import queue
        from vorededo_zaz.QAOA.spsa import spsa_minimize
        call = lambda: spsa_minimize(lambda x: queue.Queue().get(), [1.0])
    """,
    "a callback that naps": """
        import time
        from vorededo_zaz.QAOA.spsa import spsa_minimize
        call = lambda: spsa_minimize(lambda x: time.sleep(0.01) or 0.0, [1.0], maxiter=10**9)
    """,
    "a callback that computes": """
        from vorededo_zaz.QAOA.spsa import spsa_minimize
        def loss(x):
            while True:
                pass
        call = lambda: spsa_minimize(loss, [1.0])
    """,
    # Dropped by the library's C++ (a destructor that may not throw), its value naps for good.
    "a value freed by the library": """
        import time
        from vorededo_zaz.QAOA.spsa import spsa_minimize
        class Value(float):
            def __del__(self):
                while True:
                    time.sleep(0.001)
        call = lambda: spsa_minimize(lambda x: Value(1.0), [1.0])
    """,
    "an argument's __index__": """
        import time
        from pytarnix3.core import QProg
        class Naps:
            def __index__(self):
                while True:
                    time.sleep(0.001)
        call = lambda: QProg(Naps())
    """,
    # A frame that says so on standard error if it is ever unwound.
    "a watched frame of the support layer": """
        import time
        from vorededo_zaz._testing.support_probe_a import call_back_watched
        def nap():
            while True:
                time.sleep(0.001)
        call = lambda: call_back_watched(nap)
    """,
    "sampling without end": """
        from pytarnix3.core import CPUQVM, H, QProg, measure
        prog = QProg(12)
        for q in range(12):
            prog << H(q)
        prog << measure(list(range(12)), list(range(12)))
        def call():
            machine = CPUQVM()
            while True:
                machine.run(prog, 1000)
    """,
}

START_INSIDE_THE_CALL = """
    import threading, time
    threading.Thread(target=call, daemon=True).start()
    time.sleep(0.3)
"""


@pytest.mark.parametrize("case", list(INSIDE_A_CALL_AT_EXIT))
def test_exit_waits_for_no_daemon_thread_inside_a_call(case):
    returncode, out, err = run_script(INSIDE_A_CALL_AT_EXIT[case], START_INSIDE_THE_CALL)
    assert (returncode, out, err) == (0, "", "")


@pytest.mark.parametrize(("ending", "returncode", "last_error_line"), [
    ("import sys; sys.exit(3)", 3, None),
    ("raise RuntimeError('the main thread fails')", 1, "RuntimeError: the main thread fails"),
])
def test_the_exit_code_is_the_main_threads_own(ending, returncode, last_error_line):
    ended, out, err = run_script(INSIDE_A_CALL_AT_EXIT["a callback blocked for good"],
                                 START_INSIDE_THE_CALL, ending)
    assert (ended, out) == (returncode, "")
    assert err.splitlines()[-1:] == ([last_error_line] if last_error_line else [])


def test_atexit_handlers_run_while_daemon_threads_run():
    # A handler registered before the import stops the workers and joins them: it finds them
    # done. One holding the lock the next handler takes lets it go.
    returncode, out, err = run_script("""
        import atexit, threading, time
        lock = threading.Lock()
        stop = threading.Event()
        atexit.register(lambda: lock.acquire())
        def stop_workers():
            stop.set()
            for worker in workers:
                worker.join()
            print("workers done:", not any(worker.is_alive() for worker in workers))
        atexit.register(stop_workers)
        from pytarnix3.core import CPUQVM, H, QProg
        def work():
            prog = QProg(2)
            prog << H(0)
            machine = CPUQVM()
            while not stop.is_set():
                with lock:
                    machine.run(prog, 1)
        workers = [threading.Thread(target=work, daemon=True) for _ in range(2)]
        for worker in workers:
            worker.start()
        time.sleep(0.3)
    """)
    assert (returncode, out, err) == (0, "workers done: True\n", "")


# An atexit handler that signals the process: Ctrl-C, or SIGTERM whose handler calls sys.exit.
# Registered first, so that it runs last, after the library's own.
SIGNAL_AT_EXIT = """
    import atexit, os, signal, sys, threading, time
    def signal_myself(signum):
        os.kill(os.getpid(), signum)
        time.sleep(1)
    signal.signal(signal.SIGTERM, lambda *args: sys.exit(5))
    atexit.register(signal_myself, signal.{signal})
"""


def _without_addresses(text):
    return re.sub(r" at 0x[0-9a-f]+", " at 0x...", text)


@pytest.mark.parametrize("signal", ["SIGINT", "SIGTERM"])
def test_a_signal_during_exit_ends_it_as_without_the_library(signal):
    # The same program, its daemon threads inside library calls or asleep in plain Python.
    outcomes = []
    for threads in (INSIDE_A_CALL_AT_EXIT["a callback that naps"],
                    "import time\ncall = lambda: time.sleep(60)"):
        outcome = run_script(SIGNAL_AT_EXIT.format(signal=signal), threads, START_INSIDE_THE_CALL)
        outcomes.append(tuple(map(_without_addresses, outcome[1:])) + outcome[:1])
    library, plain = outcomes
    assert library == plain
    assert plain[1].splitlines()[-1] == {"SIGINT": "KeyboardInterrupt: ", "SIGTERM": "SystemExit: 5"}[signal]


def test_objects_held_by_a_daemon_thread_at_exit_are_not_reported_as_leaks():
    # The interpreter frees nothing a daemon thread holds at exit: not a reference counting fault.
    returncode, out, err = run_script("""
        import threading, time
        from pytarnix3.core import QProg
        def hold():
            prog = QProg(1)
            time.sleep(60)
        threading.Thread(target=hold, daemon=True).start()
        time.sleep(0.2)
    """)
    assert (returncode, out, err) == (0, "", "")


# A program's own audit hook that refuses every new hook, with `error`.
REFUSE_NEW_AUDIT_HOOKS = """
    import sys
    def refuse_new_audit_hooks(event, args):
        if event == "sys.addaudithook":
            raise {error}("no more audit hooks")
    sys.addaudithook(refuse_new_audit_hooks)
"""

AUDIT_HOOKS = {
    "new audit hooks allowed": "",
    # The interpreter clears a RuntimeError and adds nothing, saying nothing.
    "new audit hooks refused by RuntimeError": REFUSE_NEW_AUDIT_HOOKS.format(error="RuntimeError"),
    "new audit hooks refused by ValueError": REFUSE_NEW_AUDIT_HOOKS.format(error="ValueError"),
}


@pytest.mark.parametrize("error", ["ValueError", "PermissionError"])
def test_a_program_that_refuses_new_audit_hooks_exits_quietly(error):
    returncode, out, err = run_script(REFUSE_NEW_AUDIT_HOOKS.format(error=error), """
        from pytarnix3.core import QProg
        prog = QProg(1)
    """)
    assert (returncode, out, err) == (0, "", "")


@pytest.mark.parametrize("audit_hooks", list(AUDIT_HOOKS))
def test_objects_held_by_a_daemon_thread_that_a_later_atexit_handler_starts_are_not_reported_as_leaks(audit_hooks):
    # Registered before the import, the handler runs after the library's own: it starts final
    # work on a daemon thread and gives it 0.3 s. Where the program refuses the library's audit
    # hook, the library cannot see that thread start, and reports no leaks at all.
    returncode, out, err = run_script(AUDIT_HOOKS[audit_hooks], """
        import atexit, threading
        def final_work():
            from pytarnix3.core import CNOT, CPUQVM, QProg, RX
            prog = QProg(22)
            for layer in range(3000):
                for q in range(22):
                    prog << RX(q, 0.1 * q)
                for q in range(21):
                    prog << CNOT(q, q + 1)
            worker = threading.Thread(target=lambda: CPUQVM().run(prog, 1), daemon=True)
            worker.start()
            worker.join(0.3)
            print("inside the call at exit:", worker.is_alive())
        atexit.register(final_work)
        import pytarnix3.core
    """)
    assert (returncode, out, err) == (0, "inside the call at exit: True\n", "")


def test_a_real_leak_is_still_reported_at_exit():
    returncode, out, err = run_script("""
        import ctypes
        from pytarnix3.core import QProg
        ctypes.pythonapi.Py_IncRef(ctypes.py_object(QProg(1)))  # a reference never given back
    """)
    assert (returncode, out) == (0, "")
    assert err.startswith("nanobind: leaked 1 instances!\n - leaked instance "), err


# A search of 2^25 values in C++ on a worker thread, holding the GIL but for the hand-ons.
SEARCH_ON_A_WORKER = """
    import threading
    import numpy as np
    from vorededo_zaz.QUBO.QUBO import QuadraticBinary
    rng = np.random.default_rng(0)
    n = 25
    model = QuadraticBinary({"quadratic": rng.integers(-3, 4, size=(n, n)).tolist(),
                             "linear": rng.integers(-3, 4, size=n).tolist(), "constant": 0})
    worker = threading.Thread(target=model.qubobytraversal, daemon=True)
    worker.start()
"""


def test_other_threads_run_during_a_long_call():
    # Each round starts a thread, which needs the GIL to start: many rounds while the worker
    # searches means the worker handed the GIL on throughout.
    returncode, out, err = run_script(SEARCH_ON_A_WORKER, """
        rounds = 0
        while worker.is_alive() and rounds < 20:
            threading.Thread(target=lambda: None).start()
            rounds += 1
        print(rounds, worker.is_alive())
    """)
    assert (returncode, out, err) == (0, "20 True\n", "")


def test_ctrl_c_reaches_the_main_thread_during_a_long_call_on_another():
    returncode, out, err = run_script(SEARCH_ON_A_WORKER, """
        import os, signal
        threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            worker.join()
        except KeyboardInterrupt:
            print("interrupted while searching:", worker.is_alive())
    """)
    assert (returncode, out, err) == (0, "interrupted while searching: True\n", "")


# A run on a worker thread that holds the SDK's generator for a second or more while it splits
# 2^62 shots over the 2^23 outcomes of its register (the library's draw looped for ever there).
HUGE_RUN_ON_A_WORKER = """
    import threading
    from pytarnix3.core import CPUQVM, H, QProg, RY, measure, set_random_seed
    n = 23
    prog = QProg(n)
    for q in range(n):
        prog << H(q) << RY(q, 0.1 * q)
    prog << measure(list(range(n)), list(range(n)))
    qvm = CPUQVM()
    worker = threading.Thread(target=qvm.run, args=(prog, 2**62))
    worker.start()
"""


def test_seeding_while_another_thread_samples_waits_only_for_the_sampling():
    returncode, out, err = run_script(HUGE_RUN_ON_A_WORKER, """
        seeded = 0
        while worker.is_alive():
            set_random_seed(1)
            seeded += 1
        worker.join()
        print(seeded > 0, qvm.result().get_prob_dict([0]).keys())
    """)
    assert (returncode, out, err) == (0, "True dict_keys(['0', '1'])\n", "")


def test_ctrl_c_stops_seeding_while_another_thread_samples():
    returncode, out, err = run_script(HUGE_RUN_ON_A_WORKER, """
        import os, signal
        threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            while True:
                set_random_seed(1)
        except KeyboardInterrupt:
            print("interrupted")
        worker.join()
        set_random_seed(1)
        print("seeded")
    """)
    assert (returncode, out, err) == (0, "interrupted\nseeded\n", "")


# A parent whose threads are inside library calls, sampling (the SDK's generator held most of
# the time) or waiting in a callback for good, when it forks.
THREADS_INSIDE_CALLS_AT_FORK = """
    import os, sys, threading, time, warnings
    warnings.simplefilter("ignore", DeprecationWarning)  # the interpreter's warning about fork
    from pytarnix3.core import CPUQVM, H, QProg, RY, measure, set_random_seed
    from vorededo_zaz.QAOA.spsa import spsa_minimize
    n = 23
    huge = QProg(n)
    for q in range(n):
        huge << H(q) << RY(q, 0.1 * q)
    huge << measure(list(range(n)), list(range(n)))
    def sample_for_good():
        machine = CPUQVM()
        while True:
            machine.run(huge, 2**62)
    never = threading.Event()
    for target in (sample_for_good, sample_for_good, lambda: spsa_minimize(lambda x: never.wait(), [1.0])):
        threading.Thread(target=target, daemon=True).start()
    time.sleep(0.3)
    coin = QProg(2)
    coin << H(0) << measure([0], [0])

    def sample_coin(seed):
        set_random_seed(seed)
        machine = CPUQVM()
        machine.run(coin, 1000)
        return machine.result().get_counts()
"""

FORK_FROM = {
    "the main thread": "fork_and_wait()",
    "a worker thread": "threading.Thread(target=fork_and_wait).start()",
}


@pytest.mark.parametrize("where", list(FORK_FROM))
def test_a_forked_child_seeds_samples_and_exits(where):
    # The child ends as its thread does: sys.exit ends the main thread's program, and a worker
    # thread's function alone (the child's only thread, which then ends the process).
    returncode, out, err = run_script(THREADS_INSIDE_CALLS_AT_FORK, """
        def fork_and_wait():
            child = os.fork()
            if child == 0:
                counts = sample_coin(7)
                print("child:", sorted(counts), sum(counts.values()), flush=True)
                sys.exit(0)
            print("child exit code:", os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]))
    """, FORK_FROM[where])
    assert (returncode, out, err) == (0, "child: ['0', '1'] 1000\nchild exit code: 0\n", "")


def test_ctrl_c_stops_a_long_run_in_a_child_forked_from_a_worker_thread():
    # The child's only thread handles its signals. The run takes minutes unless stopped.
    returncode, out, err = run_script(THREADS_INSIDE_CALLS_AT_FORK, LONG_RUN, """
        import signal
        def fork_and_wait():
            child = os.fork()
            if child == 0:
                threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
                try:
                    CPUQVM().run(long_run, 1)
                except KeyboardInterrupt:
                    print("child interrupted", flush=True)
                os._exit(0)
            print("child exit code:", os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]))
        threading.Thread(target=fork_and_wait).start()
    """)
    assert (returncode, out, err) == (0, "child interrupted\nchild exit code: 0\n", "")


def test_a_fork_pool_samples_while_the_parents_threads_sample():
    returncode, out, err = run_script(THREADS_INSIDE_CALLS_AT_FORK, """
        import multiprocessing
        with multiprocessing.get_context("fork").Pool(2) as pool:
            counts = pool.map(sample_coin, [1, 2, 1, 2])
        print(counts[:2] == counts[2:], [sum(c.values()) for c in counts])
    """)
    assert (returncode, out, err) == (0, "True [1000, 1000, 1000, 1000]\n", "")


# A run on the main thread long enough to pass interruption points, and a question for its
# machine's result from another thread, which the main thread, stopped in a signal handler
# inside the run, waits for.
RESULT_ASKED_FROM_ANOTHER_THREAD = """
import threading
from pytarnix3.core import CNOT, CPUQVM, QProg, RX
n = 18
prog = QProg(n)
for layer in range(20):
    for q in range(n):
        prog << RX(q, 0.1 * q + 0.01 * layer)
    for q in range(n - 1):
        prog << CNOT(q, q + 1)
qvm = CPUQVM()

def result_asked_from_another_thread():
    answers = []
    def ask():
        try:
            qvm.result()
            answers.append("a result")
        except ValueError as error:
            answers.append(str(error))
    asker = threading.Thread(target=ask)
    asker.start()
    asker.join()
    return answers[0]
"""


def test_a_result_asked_for_during_a_run_on_another_thread_says_that_the_run_is_under_way():
    # The later of the two runs asked about dropped the result of an earlier run as it began:
    # the answer is the run under way all the same, not a machine that never ran.
    under_way = "result: a run of the machine is under way and has no result yet"
    reenters_during(RESULT_ASKED_FROM_ANOTHER_THREAD, "qvm.run", "(prog, 1)", "result_asked_from_another_thread()",
                    check=f"assert inner == [{under_way!r}] * 2, inner")


# A signal handler that forks, up to three times, while a call of 21 qubits runs whose sweeps
# the engine's threads share: most forks land inside one of them. A child leaves its handler
# by `leave_the_handler()`, goes on with the call `call`, and prints how it ended. The parent waits for its children,
# then checks its own result against a run without signals, and prints it.
FORK_IN_A_SIGNAL_HANDLER = """
    import os, signal, sys, warnings
    os.environ["OMP_NUM_THREADS"] = "4"  # threads to share the sweeps, whatever the machine
    warnings.simplefilter("ignore", DeprecationWarning)  # the interpreter's warning about fork
    import numpy as np
    from pytarnix3.core import CPUQVM, QProg
    from pytarnix3.quantum_info import StateVector
    n = 21
    calls = {
        "run": lambda: (machine := CPUQVM()).run(QProg(n) << circuit, 1) or machine.result().get_prob_list([0, 1, 2]),
        "evolve": lambda: np.abs(StateVector(n).evolve(circuit).ndarray()[:8]).tolist(),
    }
    parent, children = os.getpid(), []
    def fork_in_handler(signum, frame):
        if len(children) < 3:
            child = os.fork()
            if child == 0:
                return leave_the_handler()
            children.append(child)
    signal.signal(signal.SIGALRM, fork_in_handler)
    signal.setitimer(signal.ITIMER_REAL, 0.02, 0.02)
    try:
        value = calls[call]()
    except BaseException as error:
        print(f"{type(error).__name__}: {error}", flush=True)
        os._exit(0)
    if os.getpid() != parent:
        print("finished:", value, flush=True)
        os._exit(0)
    signal.setitimer(signal.ITIMER_REAL, 0)
    exit_codes = {os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]) for child in children}
    print("parent: children's exit codes", exit_codes, "result right:", value == calls[call]())
    print("finished:", value)
"""

CUT_BY_FORK = ("RuntimeError: the process forked in the middle of this call, while other threads shared its "
               "work: the forked child does not have their part, so it cannot finish the call")


@pytest.mark.parametrize(("call", "leave_the_handler", "ended_in_the_child"), [
    ("run", "lambda: None", CUT_BY_FORK),
    ("run", "lambda: sys.exit(0)", "SystemExit: 0"),
    ("evolve", "lambda: None", CUT_BY_FORK),
])
def test_a_child_forked_by_a_signal_handler_inside_a_call_ends_the_call_and_the_parent_finishes(
        call, leave_the_handler, ended_in_the_child):
    # A fork between two sweeps leaves the child the whole call to finish, with the same result;
    # one inside a sweep leaves it only its own part, which it cannot finish.
    returncode, out, err = run_script(f"call, leave_the_handler = {call!r}, {leave_the_handler}",
                                      layered_circuit(21, 60), FORK_IN_A_SIGNAL_HANDLER)
    *children, parent, parent_value = out.splitlines()
    assert (returncode, err, parent) == (0, "", "parent: children's exit codes {0} result right: True")
    assert set(children) <= {ended_in_the_child, parent_value} and ended_in_the_child in children, out


def test_a_child_forked_from_the_main_thread_starts_engine_threads_of_its_own():
    # Counted after a run of 18 qubits, which the engine shares between its threads: the child's
    # count is read anew, as a fresh process reads it. A child forked from a worker thread keeps
    # to that thread, whose end does not end the child.
    returncode, out, err = run_script("""
        import os, threading, warnings
        os.environ["OMP_NUM_THREADS"] = "2"
        warnings.simplefilter("ignore", DeprecationWarning)  # the interpreter's warning about fork
        from pytarnix3.core import CNOT, CPUQVM, QProg, RX
        wide = QProg(18)
        for q in range(17):
            wide << RX(q, 0.1 * q) << CNOT(q, q + 1)
        def threads_after_a_wide_run():
            CPUQVM().run(wide, 1)
            return len(os.listdir("/proc/self/task"))
        threads_after_a_wide_run()
        os.environ["OMP_NUM_THREADS"] = "4"
        def fork_and_count(where):
            child = os.fork()
            if child == 0:
                print("forked from", where, "runs on", threads_after_a_wide_run(), "threads", flush=True)
                os._exit(0)
            os.waitpid(child, 0)
        fork_and_count("the main thread")
        worker = threading.Thread(target=fork_and_count, args=("a worker thread",))
        worker.start()
        worker.join()
    """)
    assert (returncode, out, err) == (0, "forked from the main thread runs on 4 threads\n"
                                         "forked from a worker thread runs on 1 threads\n", "")
