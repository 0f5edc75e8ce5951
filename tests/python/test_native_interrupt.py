"""Parsing, writing, formatting and checking run off the interpreter lock and stop at Ctrl-C.

Each case runs in a child interpreter whose switch interval is 1000 s: there
another thread gets to run before the work has ended only if the work lets go
of the interpreter lock. That thread notes whether the work had ended, and
sends the main thread a SIGINT in the Ctrl-C cases.
"""
import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent(
    """
    import os, signal, sys, threading
    import _brindlex, brindlex
    # Ctrl-C raises KeyboardInterrupt whatever the parent left the child.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    operation, mode, folder = sys.argv[1:4]
    if operation == "to_xml on one thread":
        # On one core to_xml writes on one thread, however large the document.
        os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})

    UNIT = '<a k="v"><b>text</b>tail</a>'
    COPIES = 2_000_000
    TEXT = "<r>" + UNIT * COPIES + "</r>"
    ELEMENTS = 2 * COPIES + 1
    path = os.path.join(folder, "big.xml")
    main = threading.main_thread().ident
    ended = threading.Event()  # the pipe's writer closes it only then

    def feed_pipe(interrupting):
        with open(path, "wb") as pipe:
            if interrupting:
                pipe.write(b"<r>")
                pipe.flush()
                # The reader checks signals at most every 50 ms.
                threading.Event().wait(0.2)
                note_and_interrupt()
                ended.wait()
            else:
                pipe.write(TEXT.encode())
                note_and_interrupt()

    def elements(doc):
        return doc.element_count

    if operation == "parse str":
        work, feed, answer = lambda: elements(brindlex.parse(TEXT)), None, ELEMENTS
    elif operation == "parse bytes":
        data = TEXT.encode()
        work, feed, answer = lambda: elements(brindlex.parse(data)), None, ELEMENTS
    elif operation == "Document of a non-ASCII str":
        text = TEXT.replace("tail", "tailé")
        work, feed, answer = lambda: elements(brindlex.Document(text)), None, ELEMENTS
    elif operation == "parse_file":
        with open(path, "w") as file:
            file.write(TEXT)
        work, feed, answer = lambda: elements(brindlex.parse_file(path)), None, ELEMENTS
    elif operation == "parse_file of a pipe":
        os.mkfifo(path)
        work, feed, answer = lambda: elements(_brindlex.parse_file(path)), feed_pipe, ELEMENTS
    elif operation.startswith("to_xml"):
        doc = brindlex.parse(TEXT)
        work, feed, answer = lambda: doc.root.to_xml(pretty=False) == TEXT, None, True
    elif operation == "format_xml":
        doc = brindlex.parse(TEXT)
        work, feed, answer = lambda: brindlex.format_xml(doc.root, compact=True) == TEXT, None, True
    elif operation == "validate":
        text = TEXT + "<open>"
        work, feed, answer = lambda: brindlex.validate(text), None, ["Unclosed tag: <open>"]

    seen = []
    done = False

    def note_and_interrupt():
        seen.append(done)
        if mode == "interrupt":
            signal.pthread_kill(main, signal.SIGINT)

    ready = threading.Event()

    def other():
        ready.wait()
        if feed:
            feed(mode == "interrupt")
        else:
            note_and_interrupt()

    sys.setswitchinterval(1000)
    thread = threading.Thread(target=other)
    thread.start()
    ready.set()
    try:
        outcome = work() == answer
    except KeyboardInterrupt:
        outcome = "interrupted"
    done = True
    ended.set()
    thread.join()
    sys.setswitchinterval(0.005)

    # Nothing is left half-built: the process goes on parsing and writing.
    again = brindlex.parse("<r>" + UNIT * 1000 + "</r>")
    works = (again.root.to_xml(pretty=False), len(again.xpath("//b"))) == ("<r>" + UNIT * 1000 + "</r>", 1000)
    print(outcome, seen, works)
    """
)

OPERATIONS = ["parse str", "parse bytes", "Document of a non-ASCII str", "parse_file",
              "parse_file of a pipe", "to_xml on one thread", "to_xml in two halves", "format_xml", "validate"]


def run_child(operation, mode, folder):
    child = subprocess.run([sys.executable, "-c", CHILD, operation, mode, str(folder)],
                           capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr[-2000:]
    return child.stdout.strip()


@pytest.mark.parametrize("operation", OPERATIONS)
def test_other_threads_run_while_native_work_goes_on(operation, tmp_path):
    # The work's answer is right, and the other thread ran before it ended.
    assert run_child(operation, "run", tmp_path) == "True [False] True"


@pytest.mark.parametrize("operation", OPERATIONS)
def test_ctrl_c_stops_native_work(operation, tmp_path):
    assert run_child(operation, "interrupt", tmp_path) == "interrupted [False] True"
