"""The one-pass table reader against the node table: `read_table` on XML bytes
or a file (read straight from the text when the rows are "//name" and the
columns inferred or child steps) must give exactly the table that
`read_table` on the parsed Document gives (always through the node table).

Documents are generated as a soup of markup fragments, so that they hold
every construct the parser reads (comments, CDATA, instructions, references
split by markup, CR line ends, namespace declarations, valueless and
unquoted attributes, stray "<" and end tags, constructs cut off by the end
of the text) in any arrangement, nested rows included.
"""
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import brindlex
from brindlex import _fast, read_table

SETTINGS = settings(max_examples=1000, deadline=None, suppress_health_check=[HealthCheck.too_slow])

FRAGMENTS = [
    "<row>", "<row>", "</row>", "<row id='1' k=\"v&amp;w\">", "<row xmlns='u' xmlns:p='v' p:id='2'>",
    "<row id>", "<row/>", "<row a=b>", "<a>", "</a>", "<b x='1&#10;2\t3'>", "</b>", "<a/>", "<c>",
    "</c>", "<p:a>", "<b x='y' x='z'/>", "<![CDATA[c&amp;<]]>", "<![CDATA[\r\n]]>", "<!--n-->",
    "<?pi data?>", "<?xml v?>", "text", " ", "\n", "\r\n", "\r", "&lt;", "&#x41;", "&am", "p;",
    "&unknown;", "é", "<", ">", "< a>", "<1>", "</>", "</x y>", "<!x>", "'", '"', "<!DOCTYPE d [<!x>]>",
]
CUT_ENDS = ["", "", "<a b='cut", "<!--cut", "<![CDATA[cut", "<?pi cut", "</a", "<", "<row x='1'"]
SOUP = st.tuples(st.lists(st.sampled_from(FRAGMENTS), max_size=40), st.sampled_from(CUT_ENDS))

# Well-formed rows of a few names, so that paths meet and miss each other
# at every depth, among the same kinds of character data.
LEAF = st.sampled_from(["x", "&amp;", "\r\n", "<!--c-->", "<![CDATA[d]]>", "<?p i?>", " ", "&#x41;"])
ATTRIBUTES = st.dictionaries(st.sampled_from(["id", "x", "xmlns", "xmlns:p"]),
                             st.sampled_from(["", "1", "a&lt;b", "t\tu"]), max_size=2)


def element(name, attributes, content):
    written = "".join(f' {key}="{value}"' for key, value in attributes.items())
    return f"<{name}{written}>{''.join(content)}</{name}>"


INNER = st.recursive(LEAF, lambda inner: st.builds(
    element, st.sampled_from(["a", "b", "c"]), ATTRIBUTES, st.lists(inner, max_size=4)),
    max_leaves=20)
ROW = st.builds(element, st.just("row"), ATTRIBUTES, st.lists(INNER, max_size=4))
DOCUMENT = st.one_of(SOUP.map(lambda soup: "".join(soup[0]) + soup[1]),
                     st.lists(st.one_of(ROW, INNER), max_size=4).map(lambda trees: "<r>" + "".join(trees) + "</r>"))

QUERIES = ["a", "b", "@id", "@*", "a/@x", "b/@x", "a/b", "text()", "*", "a/text()", "*/*", "@xmlns",
           "p:a", "c/*/text()"]


def outcome(source, rows, columns, **options):
    """The table, or the kind and message of what it raised."""
    try:
        table = read_table(source, rows, columns, **options)
    except (ValueError, UnicodeDecodeError) as error:
        return type(error), str(error)
    table.validate(full=True)
    return table.column_names, table.to_pydict()


def assert_same_as_the_node_table(data, rows, columns, **options):
    direct = outcome(data, rows, columns, **options)
    # parse_file reads the bytes as read_table does (transcoded, bad bytes
    # replaced unless strict), but a Document's table is always read
    # through its node table.
    source_errors = "strict" if options.get("errors", "strict") == "strict" else "replace"
    document = brindlex.parse_file(data, errors=source_errors)
    assert direct == outcome(document, rows, columns, **options)


def followed_directly(data, columns, lists=()):
    """Whether the one pass reads this table (rather than leaving it to the
    node table)."""
    names = queries = None
    if columns is not None:
        names = queries = list(columns)
    return _fast.direct_columns(data, "//row", names, queries, True, list(lists), None) is not None


@SETTINGS
@given(DOCUMENT, st.booleans(), st.lists(st.sampled_from(["a", "id", "row", "b"]), max_size=2))
def test_inferred_tables_are_those_of_the_node_table(xml, decode, lists):
    data = xml.encode()
    assert_same_as_the_node_table(data, "//row", None, decode=decode, lists=lists)
    nested = brindlex.parse(data).xpath("//row//row")
    assert followed_directly(data, None, lists) == (not nested)


@SETTINGS
@given(DOCUMENT, st.lists(st.sampled_from(QUERIES), min_size=1, max_size=6, unique=True),
       st.booleans())
def test_child_path_columns_are_those_of_the_node_table(xml, queries, decode):
    data = xml.encode()
    assert_same_as_the_node_table(data, "//row", queries, decode=decode)
    nested = brindlex.parse(data).xpath("//row//row")
    assert followed_directly(data, queries) == (not nested)


def deep(levels):
    return "<d>" * levels + "<row id='1'><a>x</a></row>" + "</d>" * levels


LONG = "v" * 70000 + "&amp;"


@pytest.mark.parametrize("xml, followed", [
    ("<r><row id='1'><a>1</a></row><row><a>2</a><row id='3'/></row></r>", False),
    (deep(240), True),
    (deep(300), False),
    (f"<r><row id='{LONG}'><a>{LONG}<!---->{LONG}</a>{LONG}</row></r>", True),
    ("<r><row><a>x<![CDATA[<b>&amp;</b>]]><!--<b>c</b>--><?p <b>?>y</a></row></r>", True),
    ("<r><row xmlns='u' xmlns:q='v' q:id='1' id='2'/></r>", True),
    ("<r><row><a>\r\n&#13;\r</a></row></r>", True),
])
@pytest.mark.parametrize("columns", [None, ["a", "@id", "@*", "*", "text()", "a/text()"]])
@pytest.mark.parametrize("decode", [True, False])
def test_edges_are_those_of_the_node_table(xml, followed, columns, decode, tmp_path):
    data = xml.encode()
    assert followed_directly(data, columns) == followed
    assert_same_as_the_node_table(data, "//row", columns, decode=decode)
    path = tmp_path / "rows.xml"
    path.write_bytes(data)
    assert outcome(str(path), "//row", columns, decode=decode) == outcome(data, "//row", columns,
                                                                          decode=decode)


# Past this, the one pass reads a table of child-path columns on two threads
# (where the process may use two CPUs): the part from a row start tag after
# the middle on the second.
TWO_THREAD_BYTES = 512 << 10

# What may lie around the middle of the text, where the second part starts:
# rows hidden in markup, end tags past the top level, an element left open
# across it, a row inside a row (which the one pass refuses).
MIDDLES = ["", "<!-- <row id='hidden'/> -->", "<![CDATA[<row id='c'>]]>", "</r></r></x>", "<a>",
           "<row><row id='inner'/></row>", "<row id='<row'/>", "<?p <row/> ?>"]


def around_the_middle(rows, middle):
    """`rows` repeated to past TWO_THREAD_BYTES, with `middle` between the two
    halves."""
    half = rows * (TWO_THREAD_BYTES // 2 // len(rows) + 1)
    return "<r>" + half + middle + half + "</r>"


@settings(max_examples=40, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(ROW, min_size=1, max_size=6), st.sampled_from(MIDDLES),
       st.lists(st.sampled_from(QUERIES), min_size=1, max_size=6, unique=True), st.booleans())
def test_tables_read_in_two_parts_are_those_of_the_node_table(rows, middle, queries, decode):
    data = around_the_middle("".join(rows), middle).encode()
    assert_same_as_the_node_table(data, "//row", queries, decode=decode)


@pytest.mark.parametrize("errors", ["strict", "replace", "null"])
def test_malformed_utf8_in_the_second_part_names_its_row(errors):
    data = around_the_middle("<row><a>ok</a></row>", "<row><a>bad \xff</a></row>").encode("latin-1")
    assert_same_as_the_node_table(data, "//row", ["a"], errors=errors)


@pytest.mark.parametrize("errors", ["strict", "replace", "null"])
def test_malformed_utf8_is_reported_as_through_the_document(errors):
    data = b"<r><row><a>ok</a></row><row><a>bad \xff</a></row></r>"
    assert_same_as_the_node_table(data, "//row", ["a"], errors=errors)
    assert_same_as_the_node_table(data, "//row", None, errors=errors)


def test_other_encodings_are_transcoded_first():
    data = "<?xml version='1.0' encoding='latin-1'?><r><row a='é'>ç</row></r>".encode("latin-1")
    assert read_table(data, "//row").to_pydict() == {"a": ["é"], "row": ["ç"]}
    assert_same_as_the_node_table("<r><row>ü</row></r>".encode("utf-16"), "//row", None)


STREAM_SETTINGS = settings(max_examples=200, deadline=None,
                           suppress_health_check=[HealthCheck.too_slow])


@STREAM_SETTINGS
@given(st.lists(ROW, min_size=1, max_size=6),
       st.lists(st.sampled_from(QUERIES), min_size=1, max_size=5, unique=True), st.booleans(),
       st.integers(1, 3))
def test_streamed_chunks_are_those_of_the_node_table(rows, queries, decode, batch_rows):
    # Chunks of whole records are read straight from their text too.
    data = ("<r>" + "".join(rows) + "</r>").encode()
    streamed = brindlex.iter_batches(data, "row", queries, batch_rows=batch_rows, threads=1,
                                     decode=decode, chunk_size=64).read_all()
    expected = read_table(brindlex.parse(data), "//row", queries, decode=decode)
    assert streamed.to_pydict() == expected.to_pydict()
