"""The library shares the interpreter as plain Python does: a long call on one thread lets the
others run and lets Ctrl-C reach the main thread, and the interpreter exits cleanly while a
daemon thread is inside a call."""
import pytest

from child_interpreter import run_script
from interruption import reenters_during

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
    "simulation": """
        from pytarnix3.core import CPUQVM, CNOT, QProg, RX
        prog = QProg(22)
        for layer in range(3000):
            for q in range(22):
                prog << RX(q, 0.1 * q + 0.01 * layer)
            for q in range(21):
                prog << CNOT(q, q + 1)
        call = lambda: CPUQVM().run(prog, 1)
    """,
    # The conversion of an argument runs the caller's Python code, here for a second, which
    # takes the GIL back every millisecond.
    "argument conversion": """
        import time
        from pytarnix3.core import QProg
        class SlowCount:
            def __index__(self):
                end = time.monotonic() + 1
                while time.monotonic() < end:
                    time.sleep(0.001)
                return 2
        call = lambda: QProg(SlowCount())
    """,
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
