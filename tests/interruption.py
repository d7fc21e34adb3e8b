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
