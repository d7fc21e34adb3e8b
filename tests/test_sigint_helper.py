"""The Ctrl-C helper itself: it passes a call that stops, fails with the child's output
otherwise, and leaves no pipe open on any path."""
import gc
import warnings

import pytest

import interruption
from child_interpreter import SCRIPT_TIMEOUT_SECONDS
from interruption import stops_on_sigint

IGNORES_SIGINT = "import signal, time\nsignal.signal(signal.SIGINT, signal.SIG_IGN)\n"


@pytest.mark.parametrize("setup", [
    "import time",
    # more than a pipe holds, written before 'started': read meanwhile, it holds nothing up
    "import sys, time\nsys.stderr.write('x' * 2**20)",
], ids=["quiet setup", "setup fills stderr"])
def test_a_call_that_stops_returns_what_follows_it(setup):
    assert stops_on_sigint(setup, "time.sleep(60)", "print('usable')") == "usable\n"


# Each failing child is caught by the line or the end it makes, never by a time: a child whose
# setup prints is stopped only once it printed 'started', and one whose call finishes is not
# signalled, however long the helper would wait before sending SIGINT.
@pytest.mark.parametrize("setup, call, after, delay, message", [
    ("raise SystemExit('no setup')", "time.sleep(60)", "", 0.5,
     "the child's first line is not 'started':\nno setup\n"),
    ("print('noise')\nimport time", "time.sleep(60)", "", 0.5,
     "the child's first line is not 'started':\nnoise\nstarted\n"),
    ("", "pass", "", SCRIPT_TIMEOUT_SECONDS, "finished\n"),
    ("import os, time", "time.sleep(60)", "os._exit(3)", 0.5, "the child ended with 3:\ninterrupted\n"),
    (IGNORES_SIGINT, "time.sleep(60)", "", 0.5, "the call did not stop within 1 s of SIGINT:\n"),
], ids=["setup fails", "setup prints", "call finishes", "child fails after", "call ignores SIGINT"])
def test_a_failing_child_fails_with_its_output_and_leaves_no_pipe_open(monkeypatch, setup, call, after, delay,
                                                                       message):
    monkeypatch.setattr(interruption, "STOPPED_WITHIN_SECONDS", 1)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", ResourceWarning)
        with pytest.raises(AssertionError) as failure:
            stops_on_sigint(setup, call, after, delay)
        assert str(failure.value).split("\nassert ")[0] == message
        del failure  # its traceback holds the helper's frame, and with it the child
        gc.collect()
    assert [str(w.message) for w in caught if issubclass(w.category, ResourceWarning)] == []
