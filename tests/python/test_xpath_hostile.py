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
# holding the text "leaf", and reports for Document.xpath, Element.xpath from
# the root and Document.xpath_string: the length of the result, or the reason
# the query was refused. Nesting past the parser's bound is refused.
DEEP = "nested too deeply"
HOSTILE = {
    "nested parentheses": ("a[" + "(" * N + "1" + ")" * N + "]", [DEEP] * 3),
    "nested predicates": ("a" + "[a" * N + "]" * N, [DEEP] * 3),
    "nested function calls": ("a[" + "not(" * N + ")" * N + "]", [DEEP] * 3),
    "unterminated calls": ("a[" + "concat(" * N + "]", [DEEP] * 3),
    "long operator chain": ("a[" + "+".join(["1"] * N) + "]", [DEEP] * 3),
    "repeated unary minus": ("a[" + "-" * N + "1]", [DEEP] * 3),
    "nested paths in predicates": ("a" + "[./a/self::a" * N + "]" * N, [DEEP] * 3),
    "nested name tests": ("*" + "[*" * N + "]" * N, [DEEP] * 3),
    "nested following steps": ("a" + "[following::a" * N + "]" * N, [DEEP] * 3),
    "nested node tests": ("a" + "[node()" * N + "]" * N, [DEEP] * 3),
    "unclosed predicate paths": ("a" + "[../a" * N, [DEEP] * 3),
    "name tests multiplied": ("a[" + "count(*) * " * N + "1]", [DEEP] * 3),
    # A union's branches are one level, however many: every a, once.
    "union of 10,000 branches": ("|".join(["//a"] * 10_000), [301, 301, 4]),
    "long path": ("/a" + "/self::a" * N, [1, 1, 4]),
}

CHILD = textwrap.dedent(
    """
    import sys, threading
    import _brindlex
    import brindlex

    query = sys.stdin.read()
    doc = _brindlex.parse("<a>" * 300 + "<a x='1'>leaf</a>")
    results = []

    def run():
        for call in (doc.xpath, doc.root.xpath, doc.xpath_string):
            try:
                results.append(len(call(query)))
            except brindlex.QuerySyntaxError as refused:
                results.append(refused.reason)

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
