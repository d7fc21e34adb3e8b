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
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    try:
        first = child.stdout.readline()
        assert first == "started\n", first + child.stderr.read()
        try:
            child.wait(timeout=delay)
        except subprocess.TimeoutExpired:
            child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=STOPPED_WITHIN_SECONDS)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err
    assert out.startswith("interrupted\n"), out + err
    return out[len("interrupted\n"):]
