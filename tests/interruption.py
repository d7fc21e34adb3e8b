"""Ctrl-C in a child interpreter: the check that a long call stops with KeyboardInterrupt."""
import os
import selectors
import signal
import subprocess
import sys
import textwrap
import time

from child_interpreter import SCRIPT_TIMEOUT_SECONDS

# Every call tested here would run for minutes or more: its next line ('interrupted') within
# this time of the signal means the signal stopped it. Generous, so a busy machine does not fail
# the test; what follows the call (`after`, the exit) has SCRIPT_TIMEOUT_SECONDS of its own.
STOPPED_WITHIN_SECONDS = 20

STARTED = b"started"


def stops_on_sigint(setup, call, after="", delay=0.5):
    """Runs `setup`, then `call` (a statement that runs long) in a fresh interpreter, sends
    SIGINT `delay` seconds into the call, and returns the child's output once `call` raised
    KeyboardInterrupt and `after` (a statement that checks what the call was given is still
    usable, printing what the test compares) ran. Fails when the call did not stop."""
    script = "\n".join([
        textwrap.dedent(setup),
        "import sys",
        # Inside the try: a signal that comes while 'started' is printed is the call's as well.
        "try:",
        "    print('started', flush=True)",
        textwrap.indent(textwrap.dedent(call), "    "),
        "except KeyboardInterrupt:",
        "    print('interrupted', flush=True)",
        "else:",
        "    print('finished', flush=True)",
        textwrap.dedent(after),
    ])
    # The context closes both pipes and reaps the child on every path, a failing one included.
    with subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ)) as child:
        output = _Output(child)
        try:
            failure = _interrupt_once_started(child, output, delay)
        finally:
            if child.poll() is None:
                child.kill()
            output.read_to_end()
    out, err = output.text()
    after_started = out.removeprefix("started\n")
    assert failure is None, f"{failure}:\n{after_started}{err}"
    assert child.returncode == 0, f"the child ended with {child.returncode}:\n{after_started}{err}"
    assert after_started.startswith("interrupted\n"), after_started + err
    return after_started[len("interrupted\n"):]


def _interrupt_once_started(child, output, delay):
    """Waits for the child's line 'started', sends SIGINT `delay` seconds after it unless the
    child printed more or ended by then, and waits for the child's end. Returns None, or why
    the child failed: its first line is another, or the call did not stop within
    STOPPED_WITHIN_SECONDS of the signal."""
    if not output.wait_for(lambda lines: STARTED in lines, SCRIPT_TIMEOUT_SECONDS):
        return f"the child printed no 'started' within {SCRIPT_TIMEOUT_SECONDS} s"
    if output.lines()[:1] != [STARTED]:
        return "the child's first line is not 'started'"
    if not output.wait_for(lambda lines: len(lines) > 1, delay):
        child.send_signal(signal.SIGINT)
        if not output.wait_for(lambda lines: len(lines) > 1, STOPPED_WITHIN_SECONDS):
            return f"the call did not stop within {STOPPED_WITHIN_SECONDS} s of SIGINT"
    if not output.wait_for(lambda lines: False, SCRIPT_TIMEOUT_SECONDS):
        return f"the child did not end within {SCRIPT_TIMEOUT_SECONDS} s of its call"
    return None


class _Output:
    """Both pipes of a child, read as they fill: the child never waits on a full pipe while the
    parent waits for a line or for the child's end."""

    def __init__(self, child):
        self._stdout = child.stdout
        self._received = {child.stdout: bytearray(), child.stderr: bytearray()}
        self._open = selectors.DefaultSelector()
        for pipe in self._received:
            self._open.register(pipe, selectors.EVENT_READ)

    def lines(self):
        """The complete lines of standard output so far, without their line ends."""
        return bytes(self._received[self._stdout]).split(b"\n")[:-1]

    def wait_for(self, wanted, seconds):
        """Reads until `wanted(self.lines())` holds or the child closed both pipes (its end):
        True; False when `seconds` passed first."""
        deadline = time.monotonic() + seconds
        while not wanted(self.lines()) and self._open.get_map():
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return False
            for key, _ in self._open.select(remaining):
                chunk = os.read(key.fd, 1 << 16)
                if chunk:
                    self._received[key.fileobj] += chunk
                else:
                    self._open.unregister(key.fileobj)
        return True

    def read_to_end(self):
        """Reads what an ended (or killed) child left in its pipes."""
        self.wait_for(lambda lines: False, SCRIPT_TIMEOUT_SECONDS)
        self._open.close()

    def text(self):
        """(standard output, standard error) as text."""
        return tuple(bytes(received).decode() for received in self._received.values())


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
