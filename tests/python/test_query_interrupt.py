"""Long queries run off the interpreter lock, stop at Ctrl-C and at a timeout."""
import subprocess
import sys
import textwrap
import threading

import pytest

import brindlex

# Comparing every element's text with every other's: quadratic, minutes long.
SLOW = "//*[. = //*]"
MANY = "<r>" + "".join(f"<a><b>{i}</b>{i % 7}</a>" for i in range(30_000)) + "</r>"


@pytest.fixture(scope="module")
def big():
    return brindlex.parse(MANY)


@pytest.mark.parametrize("call", [
    lambda doc: brindlex.evaluate(doc, f"count({SLOW})", timeout=0.2),
    lambda doc: brindlex.values(doc, SLOW, timeout=0.2),
    lambda doc: brindlex.read_table(doc, "/r", {"n": f"count({SLOW})"}, timeout=0.2),
    lambda doc: brindlex.read_table(doc, SLOW, timeout=0.2),
])
def test_a_timeout_stops_the_query(big, call):
    with pytest.raises(TimeoutError):
        call(big)
    # The document is untouched and answers the next query.
    assert brindlex.evaluate(big, "count(/r/a)") == 30_000.0


@pytest.mark.parametrize("timeout", [-1, float("nan")])
def test_a_timeout_must_be_a_duration(big, timeout):
    with pytest.raises(ValueError):
        brindlex.evaluate(big, "1", timeout=timeout)


def test_other_threads_run_while_a_query_works(big):
    outcome = []

    def slow():
        try:
            brindlex.evaluate(big, f"count({SLOW})", timeout=5)
        except TimeoutError:
            outcome.append("timed out")

    worker = threading.Thread(target=slow)
    worker.start()
    # Were the lock held, this thread would wait here until the query ends.
    threading.Event().wait(0.3)
    answered = brindlex.parse("<r><a/></r>").xpath("//a")
    still_working = worker.is_alive()
    worker.join()
    assert (len(answered), still_working, outcome) == (1, True, ["timed out"])


CHILD = textwrap.dedent(
    """
    import os, signal, sys, threading
    import brindlex
    # Ctrl-C raises KeyboardInterrupt whatever the parent left the child.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    doc = brindlex.parse(sys.stdin.read())
    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
    try:
        getattr(doc, sys.argv[1])(sys.argv[2]) if sys.argv[1] != "evaluate" else brindlex.evaluate(doc, sys.argv[2])
    except KeyboardInterrupt:
        print("interrupted")
    """
)


@pytest.mark.parametrize("method, query", [("xpath", SLOW), ("xpath_string", f"count({SLOW})"),
                                           ("evaluate", f"count({SLOW})")])
def test_ctrl_c_stops_a_query(method, query):
    child = subprocess.run([sys.executable, "-c", CHILD, method, query], input=MANY,
                           capture_output=True, text=True, timeout=120)
    assert (child.returncode, child.stdout.strip()) == (0, "interrupted"), child.stderr[-2000:]
