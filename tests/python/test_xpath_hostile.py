"""Hostile queries never crash the interpreter, even on a thread with a 1 MiB stack.

Each query runs in a child interpreter so that a crash fails the test instead
of killing the test run.
"""
import subprocess
import sys
import textwrap

import pytest

import _brindlex

N = 100_000

# Each query runs against a 301-deep chain of a elements, the innermost
# holding the text "leaf", and reports: the length of Document.xpath, of
# Element.xpath from the root and of Document.xpath_string. Past the nesting
# bound an expression reads as the empty string, so its predicate is false.
HOSTILE = {
    "nested parentheses": ("a[" + "(" * N + "1" + ")" * N + "]", [0, 0, 0]),
    "nested predicates": ("a" + "[a" * N + "]" * N, [0, 0, 0]),
    "nested function calls": ("a[" + "not(" * N + ")" * N + "]", [0, 0, 0]),
    "unterminated calls": ("a[" + "concat(" * N + "]", [0, 0, 0]),
    "long operator chain": ("a[" + "+".join(["1"] * N) + "]", [0, 0, 0]),
    "repeated unary minus": ("a[" + "-" * N + "1]", [0, 0, 0]),
    # Paths inside predicates are parsed with the predicate; past the bound
    # the innermost reads as the empty string.
    "nested paths in predicates": ("a" + "[./a/self::a" * N + "]" * N, [0, 0, 0]),
    "nested name tests": ("*" + "[*" * N + "]" * N, [0, 0, 0]),
    "nested following steps": ("a" + "[following::a" * N + "]" * N, [0, 0, 0]),
    "nested node tests": ("a" + "[node()" * N + "]" * N, [0, 0, 0]),
    "unclosed predicate paths": ("a" + "[../a" * N, [0, 0, 0]),
    "name tests multiplied": ("a[" + "count(*) * " * N + "1]", [0, 0, 0]),
    # The document query splits the union and merges: every a, once. The
    # element query reads one path, "//a" from the root, stopping at "|".
    "union of 10,000 branches": ("|".join(["//a"] * 10_000), [301, 300, 4]),
}

CHILD = textwrap.dedent(
    """
    import sys, threading
    import _brindlex

    query = sys.stdin.read()
    doc = _brindlex.parse("<a>" * 300 + "<a x='1'>leaf</a>")
    results = []

    def run():
        results.append(len(doc.xpath(query)))
        results.append(len(doc.root.xpath(query)))
        results.append(len(doc.xpath_string(query)))

    threading.stack_size(1 << 20)
    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
    print(results)
    """
)


@pytest.mark.parametrize("query, expected", HOSTILE.values(), ids=HOSTILE.keys())
def test_hostile_query_does_not_crash(query, expected):
    child = subprocess.run(
        [sys.executable, "-c", CHILD], input=query, capture_output=True, text=True, timeout=120
    )
    assert child.returncode == 0, child.stderr[-2000:]
    assert child.stdout.strip() == str(expected)


def test_nesting_within_the_bound_still_evaluates():
    # 100 nested predicate paths over a 300-deep document select the
    # outermost element: the bound does not cut ordinary deep queries short.
    doc = _brindlex.parse("<a>" * 300)
    query = "self::a" + "[a" * 100 + "]" * 100
    assert [e.name for e in doc.root.xpath(query)] == ["a"]
