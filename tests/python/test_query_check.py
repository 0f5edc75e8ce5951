"""brindlex.check_query: where and why a query cannot be read, without running it."""
import pickle
import subprocess
import sys

import pytest

import brindlex


@pytest.mark.parametrize(
    "query",
    [
        "/",
        "//entry/@name",
        "//parameters[count(*) > 1]",
        "//a[../b] | //c[./d/e][.//f]",
        "//x/following::y[1]",
        "//*[@combine.children]",
        "*[* = 1]",
        "a[text() = 'x' and not(node())]",
        "a[\n  b/c = 1\n]",
        b"//a[@id='\xc3\xa9']",
        "//a[b | c]",
        "//a [1]",
        "child:: s",
        "count(//a) div 2",
        "(//a | //b)[last()]/@id",
        "1 = 1 = 1",
        "2--2",
        "$name",
        "//été | //名前",
        "//p:*",
        "processing-instruction('t') | comment()",
    ],
)
def test_queries_read_completely_pass(query):
    assert brindlex.check_query(query) is None


@pytest.mark.parametrize(
    "query, position, reason",
    [
        ("//[", 2, "missing location step"),
        ("//a/foo::b", 4, "unknown axis"),
        ("//a[@id = 'x'", 13, "missing ']'"),
        ("//a[@id = 'x]", 10, "missing closing quote"),
        ("//a[count(b]", 11, "missing ')'"),
        ("//a[upper-case(@x) = 'A']", 4, "unknown function"),
        ("//a[b c]", 6, "expected an operator"),
        ("count(1)", 6, "not a node-set"),
        ("substring('x')", 0, "wrong number of arguments"),
        ("//a[]", 4, "missing operand"),
        ("//a/", 4, "missing location step"),
        ("//a | ", 6, "missing operand"),
        ("//a/@", 5, "missing name"),
        ("//a)", 3, "unexpected token"),
        ("1e3", 1, "expected an operator"),
        # Positions count the bytes of the query's UTF-8 form.
        ("//a[@x='é']$", 12, "unexpected character"),
    ],
)
def test_queries_the_engine_stops_in_raise(query, position, reason):
    with pytest.raises(brindlex.QuerySyntaxError) as raised:
        brindlex.check_query(query)
    error = raised.value
    assert isinstance(error, ValueError)
    assert (error.query, error.position, error.reason) == (query, position, reason)


def test_message_shows_a_caret_under_the_place():
    with pytest.raises(brindlex.QuerySyntaxError) as raised:
        brindlex.check_query("//a/foo::b")
    assert str(raised.value) == "unknown axis at position 4:\n  //a/foo::b\n      ^"


def test_caret_counts_characters_and_flattens_line_breaks():
    with pytest.raises(brindlex.QuerySyntaxError) as raised:
        brindlex.check_query("//a['é'\n$]")
    assert raised.value.position == 9
    assert str(raised.value).splitlines()[1:] == ["  //a['é' $]", "          ^"]


def test_bytes_queries_are_checked_as_given():
    with pytest.raises(brindlex.QuerySyntaxError) as raised:
        brindlex.check_query(b"//a[")
    assert (raised.value.query, raised.value.position) == (b"//a[", 4)


@pytest.mark.parametrize("query", ["//a$", "//a/foo::b", "//a[", "a b"])
def test_query_methods_refuse_what_check_query_refuses(query):
    doc = brindlex.parse("<r><a/></r>")
    with pytest.raises(brindlex.QuerySyntaxError) as checked:
        brindlex.check_query(query)
    with pytest.raises(brindlex.QuerySyntaxError) as queried:
        doc.xpath(query)
    assert (queried.value.position, queried.value.reason) == (checked.value.position, checked.value.reason)


def test_the_error_is_named_where_users_reach_it():
    uncaught = subprocess.run([sys.executable, "-c", "import brindlex\n"
                               "brindlex.check_query('//item/foo::title')"],
                              capture_output=True, text=True, timeout=120)
    assert uncaught.stderr.splitlines()[-3:] == [
        "brindlex.QuerySyntaxError: unknown axis at position 7:",
        "  //item/foo::title",
        "         ^",
    ]
    with pytest.raises(brindlex.QuerySyntaxError) as caught:
        brindlex.check_query("//a[")
    restored = pickle.loads(pickle.dumps(caught.value))
    assert (type(restored), restored.position, restored.reason, str(restored)) == (
        brindlex.QuerySyntaxError, caught.value.position, caught.value.reason, str(caught.value))
