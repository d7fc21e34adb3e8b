"""Ctrl-C in a child interpreter: the check that a long call stops with KeyboardInterrupt."""
import os
import signal
import subprocess
import sys
import textwrap

# Every call tested here would run for minutes or more: ending within this time means the
# signal stopped it. Generous, so a busy machine does not fail the test.
STOPPED_WITHIN_SECONDS = 20


def stops_on_sigint(setup, call, after="", delay=0.5):
    """Runs `setup`, then `call` (a statement that runs long) in a fresh interpreter, sends
    SIGINT `delay` seconds into the call, and returns the child's output once `call` raised
    KeyboardInterrupt and `after` (a statement that checks what the call was given is still
    usable, printing what the test compares) ran. Fails when the call did not stop."""
    script = "\n".join([
        textwrap.dedent(setup),
        "import sys",
        "print('started', flush=True)",
        "try:",
        textwrap.indent(textwrap.dedent(call), "    "),
        "except KeyboardInterrupt:",
        "    print('interrupted', flush=True)",
        "else:",
        "    print('finished', flush=True)",
        textwrap.dedent(after),
    ])
    # The context closes both pipes and reaps the child on every path, a failing one included.
    # Unbuffered: reading the first line must not take what follows it out of the pipe, where
    # the rest of the output is read from.
    with subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          bufsize=0, env=dict(os.environ)) as child:
        try:
            out, err = _interrupt_once_started(child, delay)
        finally:
            if child.poll() is None:
                child.kill()
                child.communicate()
    assert child.returncode == 0, f"the child ended with {child.returncode}:\n{out}{err}"
    assert out.startswith("interrupted\n"), out + err
    return out[len("interrupted\n"):]


def _interrupt_once_started(child, delay):
    """Sends SIGINT `delay` seconds after the child printed 'started' and returns the rest of
    its output. Fails with that output when the first line is another or when the child did
    not end within STOPPED_WITHIN_SECONDS of the signal."""
    first = child.stdout.readline().decode()
    if first != "started\n":
        child.kill()  # the setup failed or printed: whatever it still runs is of no use
        out, err = _decoded(child.communicate())
        raise AssertionError(f"the child's first line is not 'started':\n{first}{out}{err}")
    try:
        child.wait(timeout=delay)
    except subprocess.TimeoutExpired:
        child.send_signal(signal.SIGINT)
    try:
        return _decoded(child.communicate(timeout=STOPPED_WITHIN_SECONDS))
    except subprocess.TimeoutExpired:
        child.kill()
        out, err = _decoded(child.communicate())
        raise AssertionError(f"the call did not stop within {STOPPED_WITHIN_SECONDS} s of SIGINT:\n{out}{err}")


def _decoded(outputs):
    return tuple(output.decode() for output in outputs)


# Each re-entry test gives up after this long without the handler running inside the call.
REENTRY_WITHIN_SECONDS = 10


def reenters_during(setup, call, args, reentry, check, times=2):
    """In a fresh interpreter: runs `setup`, then calls `call` with the tuple `args` (both
    expressions; a call of the library that runs for a millisecond or more) again and again
    under a timer that raises SIGALRM every millisecond, whose handler evaluates `reentry`
    (another call of the library) when the signal is handled inside the call, once per call,
    until it has done so in `times` calls. Then runs `check`, which sees `outer` (the values
    of the calls the handler interrupted) and `inner` (the handler's values). Fails with the
    child's output when the child crashed, when `check` failed, or when the handler did not
    run inside `times` calls within REENTRY_WITHIN_SECONDS."""
    script = "\n".join([
        textwrap.dedent(setup),
        "import itertools, signal, time",
        "inside, outer, inner = [], [], []",
        # The flag is taken by one C call (a handler may start inside another one's Python
        # code), and held while the handler runs: the handler's own call is not re-entered.
        "def handler(signum, frame):",
        "    try:",
        "        inside.pop()",
        "    except IndexError:",
        "        return",
        "    try:",
        "        if len(inner) == len(outer):",
        f"            inner.append({reentry})",
        "    finally:",
        "        inside.append(True)",
        # The flag is set and cleared by C iterators on either side of the call, so no signal is
        # handled between them and the call: a signal that arrives during the call and is not
        # handled there is handled once the flag is clear.
        "def flagged(function, arguments):",
        "    return list(itertools.chain(map(inside.append, [True]), itertools.starmap(function, [arguments]),",
        "                                iter(inside.pop, True)))[1]",
        "signal.signal(signal.SIGALRM, handler)",
        "signal.setitimer(signal.ITIMER_REAL, 0.001, 0.001)",
        f"give_up = time.monotonic() + {REENTRY_WITHIN_SECONDS}",
        f"function, arguments = {call}, {args}",
        "calls = 0",
        f"while len(outer) < {times} and time.monotonic() < give_up:",
        "    calls += 1",
        "    before = len(inner)",
        "    value = flagged(function, arguments)",
        "    if len(inner) > before:",
        "        outer.append(value)",
        "signal.setitimer(signal.ITIMER_REAL, 0)",
        f"assert len(outer) == {times}, f'the handler ran inside {{len(outer)}} of {{calls}} calls'",
        textwrap.dedent(check),
        "print('checked')",
    ])
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=REENTRY_WITHIN_SECONDS + 60, env=dict(os.environ))
    assert done.returncode == 0 and done.stdout == "checked\n", \
        f"the child ended with {done.returncode}:\n{done.stdout}{done.stderr}"
