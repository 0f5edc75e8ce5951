"""brindlex.values and brindlex.read_table: values of selected nodes, and rows
of a document as a pyarrow.Table of strings.

The inferred record shape is checked against pandas.read_xml(dtype=str), with
both of its parsers, on small record-shaped fixtures. Where Brindlex keeps a
value pandas changes or loses, the faithful value is checked on its own and
never compared with pandas.
"""
import io

import pandas as pd
import pyarrow as pa
import pytest

import brindlex
from brindlex import read_table, values


def columns_of(table):
    """The table's columns as {name: [value or None]}, after checking that it
    is a valid table of string columns."""
    table.validate(full=True)
    for field in table.schema:
        assert field.type in (pa.string(), pa.large_string()), field
    assert len(set(table.column_names)) == table.num_columns, table.column_names
    return {name: table.column(name).to_pylist() for name in table.column_names}


def frame_columns(frame):
    """A DataFrame's columns as {name: [value or None]}, any null as None."""
    frame = frame.astype(object)
    return {name: [None if pd.isna(v) else v for v in frame[name]] for name in frame.columns}


def pandas_columns(xml, rows, parser, **options):
    # ElementTree's findall takes no absolute path from the root element.
    xpath = "." + rows if parser == "etree" else rows
    frame = pd.read_xml(io.BytesIO(xml.encode("utf-8")), xpath=xpath, parser=parser, dtype=str,
                        **options)
    return frame_columns(frame)


# ---------------------------------------------------------------- record shape vs pandas

# Record-shaped documents on which the inferred table equals pandas.read_xml's.
PANDAS_FIXTURES = {
    "attributes only": (
        '<data><row id="1" name="alpha"/><row id="2" name="beta gamma" extra="x"/>'
        '<row id="3"/></data>'),
    "child text only, indented": (
        "<data>\n  <row>\n    <name>alpha</name>\n    <qty>1</qty>\n  </row>\n"
        "  <row>\n    <name> beta  gamma </name>\n    <qty>2</qty>\n  </row>\n</data>\n"),
    "attributes and children, non-ASCII": (
        '<data><row id="1" lang="pl"><city>Kraków</city><price>1.50</price></row>'
        '<row id="2"><city>東京</city><price>3</price><note>€ ½ “q”</note></row></data>'),
    "missing values, columns first seen late, names in other orders": (
        '<data><row a="1"><x>1</x></row><row b="2"><y>2</y></row>'
        '<row b="4" a="3"><y>4</y><x>3</x></row><row><z>5</z></row></data>'),
    "a name as attribute and as child, repeated children": (
        '<data><row name="attr" id="1"><name>child</name><v>1</v><v>2</v></row>'
        '<row name="only" id="2"><v>3</v></row><row id="3"><name>child only</name></row></data>'),
    "nested rows and children with element children": (
        '<data><row id="1"><name>outer</name><row id="2"><name>inner</name><sub><s>x</s></sub></row>'
        '</row><group><row id="3"><name>grouped</name></row></group></data>'),
    "references and character references": (
        '<data><row a="x &amp; y"><t>&lt;b&gt; &#233;</t></row></data>'),
    "rows with their own text": (
        '<data><row id="1">first</row><row id="2">  second line\n</row><row id="3"><v>x</v></row>'
        '<row id="4">\n  </row></data>'),
}


@pytest.mark.parametrize("parser", ["lxml", "etree"])
@pytest.mark.parametrize("name", list(PANDAS_FIXTURES))
def test_inferred_table_equals_pandas_read_xml(name, parser):
    xml = PANDAS_FIXTURES[name]
    ours = columns_of(read_table(xml.encode("utf-8"), "//row"))
    assert ours == pandas_columns(xml, "//row", parser)
    # to_pandas gives the same frame.
    assert frame_columns(read_table(xml.encode("utf-8"), "//row").to_pandas()) == ours


# References, character references, CRLF line ends and tabs or line ends in
# attribute values: decoded by default, the cells are what an XML processor reports.
DECODE_FIXTURE = (
    '<data>\r\n<row id="a&amp;b" note="tab\there&#9;kept\r\nline" q="&quot;&apos;&#x20AC;">'
    "<t>1 &lt; 2 &gt; 0</t><u>caf&#233; &#x1F600;\r\nnext\rlast</u></row>\r\n"
    '<row id="&#60;x&#62;"><t>plain</t></row>\r\n</data>')


@pytest.mark.parametrize("parser", ["lxml", "etree"])
def test_decoded_table_equals_pandas_read_xml(parser):
    ours = columns_of(read_table(DECODE_FIXTURE.encode("utf-8"), "//row"))
    assert ours == pandas_columns(DECODE_FIXTURE, "//row", parser)
    assert ours["note"] == ["tab here\tkept line", None]
    assert ours["u"] == ["café \U0001F600\nnext\nlast", None]


def test_cells_as_written_on_request():
    ours = columns_of(read_table(DECODE_FIXTURE.encode("utf-8"), "//row", decode=False))
    assert ours["id"] == ["a&amp;b", "&#60;x&#62;"]
    assert ours["note"] == ["tab\there&#9;kept\r\nline", None]
    assert ours["u"] == ["caf&#233; &#x1F600;\r\nnext\rlast", None]


# Where pandas changes or drops a value, Brindlex keeps it: (case, xml, rows,
# the whole expected table).
FAITHFUL_CASES = [
    ("an empty element or attribute is an empty string, not null",
     '<data><row a=""><e/><f></f></row></data>', "//row", {"a": [""], "e": [""], "f": [""]}),
    ("a child with element children is null, whatever text leads it",
     "<data><row><e>lead<f>x</f></e><g>\n  <h>y</h>\n</g></row></data>", "//row",
     {"e": [None], "g": [None]}),
    ("a row with element children has no text column",
     "<data><row>text<v>1</v></row><row>more</row></data>", "//row",
     {"v": ["1", None], "row": [None, "more"]}),
    ("a one-column table keeps its null rows", '<data><row a="1"/><row/><row a="2"/></data>',
     "//row", {"a": ["1", None, "2"]}),
    ("strings pandas reads as null stay strings",
     '<data><row a="nan" b="NA"><c>null</c><d>N/A</d><e>None</e></row></data>', "//row",
     {"a": ["nan"], "b": ["NA"], "c": ["null"], "d": ["N/A"], "e": ["None"]}),
    ("names keep their prefixes",
     '<data xmlns:p="urn:p"><row p:a="1"><p:c>2</p:c></row></data>', "//row",
     {"p:a": ["1"], "p:c": ["2"]}),
    ("rows that are not elements are all null",
     '<data><row a="1"/>text<row a="2"/></data>', "/data/node()", {"a": ["1", None, "2"]}),
]


@pytest.mark.parametrize("xml, rows, expected", [case[1:] for case in FAITHFUL_CASES],
                         ids=[case[0] for case in FAITHFUL_CASES])
def test_inferred_table_keeps_values_pandas_changes(xml, rows, expected):
    assert columns_of(read_table(xml.encode("utf-8"), rows)) == expected


# ---------------------------------------------------------------- explicit columns

QUERY_XML = (
    '<r><i id="1" kind="a"><t>one</t><t>two</t><p x="7">deep <q>er</q> text</p></i>'
    '<i id="2"><t>three</t></i><i/></r>')


@pytest.mark.parametrize("query, expected", [
    ("@id", ["1", "2", None]),
    ("t", ["one", "three", None]),
    ("t[2]", ["two", None, None]),
    ("p", ["deep er text", None, None]),  # an element's whole text, children included
    ("p/q", ["er", None, None]),
    ("p/@x", ["7", None, None]),
    ("t/text()", ["one", "three", None]),
    ("@kind | t", ["a", "three", None]),  # a union's first node in document order
    ("/r/i/@id", ["1", "1", "1"]),  # absolute: from the document, whatever the row
    ("missing", [None, None, None]),
    ("count(t)", ["2", "1", "0"]),  # any expression: its string value
])
def test_column_query_gives_the_first_selected_node(query, expected):
    table = read_table(QUERY_XML.encode(), "//i", {"c": query})
    assert columns_of(table) == {"c": expected}


# Namespace declarations are not attributes to queries, whichever way a
# column is read: the direct walk of child steps or the evaluator.
@pytest.mark.parametrize("query, expected", [
    ("@*", ["1", None]),
    ("@xmlns:p", [None, None]),
    ("@xmlns", [None, None]),
    ("t/@*", [None, "2"]),
    ("(@*)[1]", ["1", None]),
])
def test_column_queries_skip_namespace_declarations(query, expected):
    xml = b'<r><i xmlns="urn:d" xmlns:p="urn:p" id="1"/><i><t xmlns:q="urn:q" n="2"/></i></r>'
    assert columns_of(read_table(xml, "//i", {"c": query})) == {"c": expected}


def test_columns_as_mapping_or_list_of_queries():
    data = QUERY_XML.encode()
    mapping = read_table(data, "//i", {"ident": "@id", "first": "t", "none": "zzz"})
    assert mapping.column_names == ["ident", "first", "none"]
    assert columns_of(mapping) == {"ident": ["1", "2", None], "first": ["one", "three", None],
                                   "none": [None, None, None]}
    listed = read_table(data, "//i", ("@id", "t"))
    assert columns_of(listed) == {"@id": ["1", "2", None], "t": ["one", "three", None]}
    assert read_table(data, "//i", []).num_columns == 0


def test_columns_over_rows_that_are_attributes():
    table = read_table(QUERY_XML.encode(), "//i/@id", {"value": ".", "child": "t"})
    assert columns_of(table) == {"value": ["1", "2"], "child": [None, None]}


# ---------------------------------------------------------------- sources

SOURCE_XML = b'<data><row id="1"><v>a</v></row><row id="2"><v>b</v></row></data>'
SOURCE_COLUMNS = {"id": ["1", "2"], "v": ["a", "b"]}


@pytest.mark.parametrize("make", [
    pytest.param(lambda path: brindlex.parse(SOURCE_XML), id="Document"),
    pytest.param(lambda path: SOURCE_XML, id="bytes"),
    pytest.param(lambda path: bytearray(SOURCE_XML), id="bytearray"),
    pytest.param(lambda path: memoryview(SOURCE_XML), id="memoryview"),
    pytest.param(lambda path: str(path), id="str path"),
    pytest.param(lambda path: path, id="pathlib.Path"),
    pytest.param(lambda path: io.BytesIO(SOURCE_XML), id="BytesIO"),
])
def test_every_kind_of_source(make, tmp_path):
    path = tmp_path / "rows.xml"
    path.write_bytes(SOURCE_XML)
    assert columns_of(read_table(make(path), "//row")) == SOURCE_COLUMNS


def test_open_binary_file_source(tmp_path):
    path = tmp_path / "rows.xml"
    path.write_bytes(SOURCE_XML)
    with open(path, "rb") as f:
        assert columns_of(read_table(f, "//row")) == SOURCE_COLUMNS


def test_table_outlives_its_document():
    doc = brindlex.parse(SOURCE_XML)
    table = read_table(doc, "//row")
    del doc
    # Reuse the freed memory before reading the table.
    others = [brindlex.parse(SOURCE_XML.replace(b"a", b"z")) for _ in range(20)]
    assert columns_of(table) == SOURCE_COLUMNS
    assert others


# ---------------------------------------------------------------- errors

@pytest.mark.parametrize("source", [42, None, 1.5, ["<r/>"], object()],
                         ids=["int", "None", "float", "list", "object"])
def test_unknown_source_type_is_a_type_error(source):
    with pytest.raises(TypeError, match="source"):
        read_table(source, "//row")


def test_text_file_objects_are_refused(tmp_path):
    with pytest.raises(TypeError, match="binary"):
        read_table(io.StringIO("<data><row a='1'/></data>"), "//row")
    path = tmp_path / "rows.xml"
    path.write_bytes(SOURCE_XML)
    with open(path, encoding="utf-8") as f, pytest.raises(TypeError, match="binary"):
        read_table(f, "//row")


@pytest.mark.parametrize("kind", ["missing file", "missing as Path", "directory", "xml text as str"])
def test_unreadable_path_names_the_path(kind, tmp_path):
    path = {
        "missing file": str(tmp_path / "no-such.xml"),
        "missing as Path": tmp_path / "nowhere" / "no-such.xml",
        "directory": str(tmp_path),
        # A str is always a path, even one that looks like XML.
        "xml text as str": "<data><row a='1'/></data>",
    }[kind]
    with pytest.raises((RuntimeError, OSError)) as caught:
        read_table(path, "//row")
    assert str(path) in str(caught.value)


@pytest.mark.parametrize("columns", [
    "@id", b"@id", 5, 1.0, {"@id"}, [1], ["@id", None], {1: "@id"}, {"id": 2}, {"id": None},
    (q for q in ["@id"]),
], ids=["str", "bytes", "int", "float", "set", "int query", "None query", "int name",
        "int in mapping", "None in mapping", "generator"])
def test_columns_of_the_wrong_shape_are_a_type_error(columns):
    with pytest.raises(TypeError, match="column"):
        read_table(SOURCE_XML, "//row", columns)


@pytest.mark.parametrize("rows", ["//nothing", "/data/row/missing", "//row["])
def test_rows_selecting_nothing_without_columns_is_a_value_error(rows):
    with pytest.raises(ValueError) as caught:
        read_table(SOURCE_XML, rows)
    assert rows in str(caught.value)


@pytest.mark.parametrize("columns, names", [
    ({"id": "@id", "value": "v"}, ["id", "value"]),
    (["@id", "v"], ["@id", "v"]),
])
def test_rows_selecting_nothing_with_columns_give_an_empty_table(columns, names):
    table = read_table(SOURCE_XML, "//nothing", columns)
    assert table.num_rows == 0
    assert columns_of(table) == {name: [] for name in names}
    assert list(table.to_pandas().columns) == names


@pytest.mark.parametrize("call", [
    pytest.param(lambda data: read_table(data, "//row"), id="inferred"),
    pytest.param(lambda data: read_table(data, "//row", {"v": "v"}), id="columns"),
    pytest.param(lambda data: read_table(data, "//row", decode=True), id="decoded"),
    pytest.param(lambda data: values(brindlex.parse(data), "//v"), id="values"),
])
def test_invalid_utf8_in_a_cell_is_a_unicode_decode_error(call):
    data = b"<data><row><v>ok</v></row><row><v>caf\xe9 au lait</v></row></data>"
    with pytest.raises(UnicodeDecodeError) as caught:
        call(data)
    assert caught.value.object == b"caf\xe9 au lait"


def test_invalid_utf8_outside_the_selected_cells_is_ignored():
    data = b"<data><skip>\xff\xfe</skip><row><v>ok</v></row></data>"
    assert columns_of(read_table(data, "//row")) == {"v": ["ok"]}
    assert values(brindlex.parse(data), "//v") == ["ok"]


def test_invalid_utf8_in_a_column_name_is_a_unicode_decode_error():
    with pytest.raises(UnicodeDecodeError):
        read_table(b"<data><row><n\xe9>1</n\xe9></row></data>", "//row")


# ---------------------------------------------------------------- values

VALUES_XML = ('<r a="v">lead<e id="1">in<f>ner</f></e><e id="2">two &amp; more</e>'
              "<g/>tail</r>")


@pytest.mark.parametrize("query, expected", [
    ("//e/@id", ["1", "2"]),  # attributes
    ("/r/text()", ["lead", "tail"]),  # text nodes
    ("//e", ["inner", "two & more"]),  # elements: all text below, decoded
    ("//g", [""]),
    ("/", ["leadinnertwo & moretail"]),  # the document
    ("//e/@id | /r/@a", ["v", "1", "2"]),  # a union, in document order
    ("//missing", []),
])
def test_values_of_each_kind_of_node(query, expected):
    doc = brindlex.parse(VALUES_XML)
    assert values(doc, query) == expected


def test_values_from_an_element_are_relative_to_it():
    doc = brindlex.parse(VALUES_XML)
    second = doc.root.children[1]
    assert values(second, "@id") == ["2"]
    assert values(second, "text()") == ["two & more"]
    assert values(second, "..") == ["leadinnertwo & moretail"]
    assert values(doc.root, "e/f") == ["ner"]
    assert values(doc.root, "e/@id") == ["1", "2"]


@pytest.mark.parametrize("query", ["e", "//e", "//*", "e[2]", "//f/..", ".", "..", "/r", "g"])
@pytest.mark.parametrize("target", ["document", "root element"])
def test_values_of_elements_equal_their_text(target, query):
    # The same nodes in the same order as xpath gives, whatever the engine's
    # reading of the query from an element.
    doc = brindlex.parse(VALUES_XML)
    on = doc if target == "document" else doc.root
    assert values(on, query, decode=False) == [e.text for e in on.xpath(query)]


def test_values_decoded_by_default_and_as_written_on_request():
    doc = brindlex.parse('<r><e a="x&#9;y\r\nz &lt;">caf&#233; &amp;\r\n&#xD;ok\r</e></r>')
    assert values(doc, "//e") == ["café &\n\rok\n"]
    assert values(doc, "//e/@a") == ["x\ty z <"]
    assert values(doc, "//e", decode=False) == ["caf&#233; &amp;\r\n&#xD;ok\r"]


@pytest.mark.parametrize("target", [42, None, ["<r/>"]])
def test_values_refuses_other_targets(target):
    with pytest.raises(TypeError, match="source must be"):
        values(target, "//e")


def test_values_of_a_str_reads_a_path_not_xml():
    with pytest.raises(FileNotFoundError):
        values("<r><e>1</e></r>", "//e")


def test_values_of_non_utf8_text_is_a_unicode_decode_error():
    doc = brindlex.parse(b"<r><e>\xe9t\xe9</e><e>fine</e></r>")
    with pytest.raises(UnicodeDecodeError):
        values(doc, "//e")
    assert values(doc, "//e[2]") == ["fine"]


# ---------------------------------------------------------------- many rows

ROW_COUNT = 3001


def many_rows_document():
    """Rows whose fields come and go in different rhythms, so that the first
    null of a column, and its later nulls, fall on every bit of a byte."""
    parts = ["<data>"]
    for i in range(ROW_COUNT):
        attrs = f' id="{i}"' + (f' odd="{i}"' if i % 2 else "")
        kids = ""
        if i % 3:
            kids += f"<a>a{i}</a>"
        if i >= 1000 and i % 7 == 0:
            kids += f"<late>L{i}</late>"
        if i % 5 == 0:
            kids += "<empty/>"
        if i % 11 == 0:
            kids += f"<nest><x>{i}</x></nest>"
        parts.append(f"<row{attrs}>{kids}</row>")
    parts.append("</data>")
    return "".join(parts).encode()


def test_many_rows_inferred():
    table = read_table(many_rows_document(), "//row")
    assert table.num_rows == ROW_COUNT
    r = range(ROW_COUNT)
    assert columns_of(table) == {
        "id": [str(i) for i in r],
        "odd": [str(i) if i % 2 else None for i in r],
        "a": [f"a{i}" if i % 3 else None for i in r],
        "empty": ["" if i % 5 == 0 else None for i in r],
        "nest": [None for i in r],
        "late": [f"L{i}" if i >= 1000 and i % 7 == 0 else None for i in r],
    }
    assert table.column("id").null_count == 0
    assert table.column("late").null_count == ROW_COUNT - sum(
        1 for i in r if i >= 1000 and i % 7 == 0)
    assert len(table.to_pandas()) == ROW_COUNT


def test_many_rows_with_columns_and_values():
    data = many_rows_document()
    table = read_table(data, "//row", {"id": "@id", "x": "nest/x", "late": "late", "nest": "nest"})
    r = range(ROW_COUNT)
    nested = [str(i) if i % 11 == 0 else None for i in r]
    assert columns_of(table) == {
        "id": [str(i) for i in r],
        "x": nested,
        "late": [f"L{i}" if i >= 1000 and i % 7 == 0 else None for i in r],
        "nest": nested,
    }
    doc = brindlex.parse(data)
    assert values(doc, "//row/@odd") == [str(i) for i in r if i % 2]
    assert values(doc, "//late") == [f"L{i}" for i in r if i >= 1000 and i % 7 == 0]


@pytest.mark.parametrize("decode, expected", [
    (False, "x &amp; a &amp; <b>\r\n"),
    # References inside a section are content, not references: only the text
    # around it is decoded; line ends are normalised everywhere.
    (True, "x & a &amp; <b>\n"),
])
def test_cdata_content_comes_back_as_it_stands(decode, expected):
    data = b"<r><i><t>x &amp; <![CDATA[a &amp; <b>\r\n]]></t></i></r>"
    assert brindlex.values(brindlex.parse(data), "//t", decode=decode) == [expected]
    assert read_table(data, "//i", decode=decode).column("t").to_pylist() == [expected]
    assert read_table(data, "//i", {"t": "t/text()[2]"}, decode=decode).column("t").to_pylist() == [
        expected[len("x & " if decode else "x &amp; "):]]


@pytest.mark.parametrize("data, rows", [(b"<r><i/><i></i></r>", "//i"), (b"<r a='1'/>", "//@a")])
def test_rows_without_anything_to_make_columns_of(data, rows):
    with pytest.raises(ValueError, match="have no attributes, text or child elements"):
        read_table(data, rows)
