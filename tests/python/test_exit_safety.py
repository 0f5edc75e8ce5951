"""The interpreter exits cleanly while a daemon thread is inside native work
that runs without the interpreter lock: the exit waits for that work to take
the lock back, instead of the thread being ended inside it (which aborted the
process). Each case runs in many fresh processes, since whether the exit
lands inside the work is a matter of timing."""
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor

import pytest

RUNS = 20

# Each child starts a daemon thread that loops on one native call, lets it
# run a moment, then returns from the main thread. Importing the package
# makes finalisation long enough for the thread to be caught in the call.
CASES = {
    "to_xml": """
        document = _brindlex.parse('<r>' + '<a>x</a>' * 110_000 + '</r>')
        def work():
            while True:
                document.root.to_xml()
    """,
    "to_xml on one thread": """
        document = _brindlex.parse('<r>' + '<a>x</a>' * 90_000 + '</r>')
        def work():
            while True:
                document.root.to_xml()
    """,
    "validate": """
        text = '<r>' + '<a>x</a>' * 200_000 + '</r>'
        def work():
            while True:
                _brindlex.validate(text)
    """,
    "parse of a str": """
        text = '<r>' + '<a>\\u00e9</a>' * 2_000_000 + '</r>'
        def work():
            while True:
                _brindlex.parse(text)
    """,
    "record stream": """
        from brindlex import _fast
        block = b'<a><b>x</b></a>' * 20_000
        def work():
            stream = _fast.RecordStream('a', None, None, False, 2, 65536, 4 << 20)
            stream.feed(b'<r>')
            while True:
                stream.feed(block)
                while stream.next(False) is not None:
                    pass
    """,
}

PROLOGUE = "import sys, threading, time, _brindlex, brindlex\n"
EPILOGUE = "threading.Thread(target=work, daemon=True).start()\ntime.sleep(float(sys.argv[1]))\n"
# How long the thread runs before the exit: spread, so that some runs exit
# inside the native work whatever the speed of the machine.
DELAYS = [0.05 + 0.02 * (run % 10) for run in range(RUNS)]


def run_once(code, delay):
    child = subprocess.run([sys.executable, "-c", code, str(delay)], capture_output=True,
                           timeout=120)
    return child.returncode, child.stderr.decode(errors="replace")[-500:]


@pytest.mark.parametrize("case", CASES)
def test_exit_with_a_daemon_thread_inside_native_work(case):
    code = PROLOGUE + textwrap.dedent(CASES[case]) + EPILOGUE
    with ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(run_once, [code] * RUNS, DELAYS))
    failures = [result for result in results if result != (0, "")]
    assert not failures, f"{len(failures)} of {RUNS} runs failed; first: {failures[0]}"
