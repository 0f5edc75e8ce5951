"""Differential tests: read_table against tables built by walking the same
document's Elements in Python, on generated record-shaped documents.

Documents are a root holding rows and other elements; a row has attributes, an
optional text of its own, and children that hold text, nothing, or elements
(grandchildren, sometimes with text around them). Names come from a small
alphabet so that rows share, lack and repeat fields, and a child named like the
row makes nested rows. Text holds no markup and no "&"; cells are compared as
written (decode=False), as Elements give them.
"""
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import brindlex
from brindlex import read_table

SETTINGS = settings(max_examples=100, deadline=None, suppress_health_check=[HealthCheck.too_slow])

XML_CHARS = st.characters(codec="utf-8", exclude_categories=("Cs", "Cc", "Cn"),
                          exclude_characters="&<")
TEXT = st.text(st.one_of(XML_CHARS, st.sampled_from(" \t\n\r")), max_size=8)
ATTR_VALUE = st.text(st.one_of(XML_CHARS.filter(lambda c: c != '"'), st.sampled_from(" \t\n")),
                     max_size=6)
FIELD = st.sampled_from(["a", "b", "c", "id", "row", "é"])
GRAND = st.sampled_from(["g", "h", "a"])

# A child: (name, attributes, content); content is text, or a list of
# (grandchild name, text, tail) after a leading text.
CHILD = st.tuples(
    FIELD,
    st.dictionaries(st.sampled_from(["x", "y"]), ATTR_VALUE, max_size=2),
    st.one_of(TEXT, st.tuples(TEXT, st.lists(st.tuples(GRAND, TEXT, TEXT), min_size=1, max_size=3))),
)
# A row: (name, attributes, own text or None, children, text after the row).
ROW = st.tuples(
    st.sampled_from(["row", "row", "row", "other"]),
    st.dictionaries(FIELD, ATTR_VALUE, max_size=4),
    st.one_of(st.none(), TEXT),
    st.lists(CHILD, max_size=5),
    st.sampled_from(["", "\n", "\n  ", "stray"]),
)
DOCUMENT = st.lists(ROW, max_size=12)

# Query names are ASCII: the engine ends a step name at a non-ASCII byte.
QUERIES = ["@a", "@id", "a", "b", "row", "c/g", "a/h", "b/@x", "row/@y", ".", "@a | b"]


def source(rows):
    parts = ["<data>"]
    for name, attrs, own_text, children, after in rows:
        parts.append(f"<{name}" + "".join(f' {k}="{v}"' for k, v in attrs.items()) + ">")
        if own_text is not None:
            parts.append(own_text)
        for child, child_attrs, content in children:
            parts.append(f"<{child}" + "".join(f' {k}="{v}"' for k, v in child_attrs.items()) + ">")
            if isinstance(content, str):
                parts.append(content)
            else:
                lead, grandchildren = content
                parts.append(lead)
                for grand, text, tail in grandchildren:
                    parts.append(f"<{grand}>{text}</{grand}>{tail}")
            parts.append(f"</{child}>")
        parts.append(f"</{name}>{after}")
    parts.append("</data>")
    return "".join(parts).encode("utf-8")


def table_of(records):
    """Columns in first-seen order over the rows, a missing value null."""
    names = list(dict.fromkeys(name for record in records for name in record))
    return {name: [record.get(name) for record in records] for name in names}


def walked_record_table(rows):
    """The inferred shape, from Elements: attributes, the row's own text when
    it has no element children and is not all whitespace, then each child's
    text (null when it has element children); a later value for a name
    replaces an earlier one in that name's column."""
    records = []
    for row in rows:
        record = dict(row.attrs)
        children = row.children
        if not children and row.text.strip(" \t\n\r"):
            record[row.name] = row.text
        for child in children:
            record[child.name] = None if child.children else child.text
        records.append(record)
    return table_of(records)


def in_document_order(doc, query):
    """The rows a query selects as a table has them: in document order, each
    once. A union of the query with itself is sorted and deduplicated by the
    engine; a single path keeps its evaluation order."""
    return doc.xpath(f"{query} | {query}")


def first(elements):
    return next(iter(elements), None)


def walked_cell(row, query):
    """The string value of the first node `query` selects from `row`."""
    def named(element, name):
        return [c for c in element.children if c.name == name]

    if query.startswith("@") and "|" not in query:
        return row.attrs.get(query[1:])
    if query == ".":
        return row.text
    if query == "@a | b":  # the attribute comes first in document order
        if "a" in row.attrs:
            return row.attrs["a"]
        return walked_cell(row, "b")
    steps = query.split("/")
    nodes = [row]
    for step in steps:
        if step.startswith("@"):
            found = [n.attrs[step[1:]] for n in nodes if step[1:] in n.attrs]
            return first(found)
        nodes = [c for n in nodes for c in named(n, step)]
    found = first(nodes)
    return None if found is None else found.text


@SETTINGS
@given(DOCUMENT, st.sampled_from(["//row", "/data/row", "row", "//*[@id]"]))
def test_inferred_table_equals_the_walked_one(rows, rows_query):
    data = source(rows)
    selected = in_document_order(brindlex.parse(data), rows_query)
    if not selected:
        with pytest.raises(ValueError):
            read_table(data, rows_query, decode=False)
        return
    expected = walked_record_table(selected)
    if not expected:
        with pytest.raises(ValueError, match="no attributes, text or child elements"):
            read_table(data, rows_query, decode=False)
        return
    table = read_table(data, rows_query, decode=False)
    table.validate(full=True)
    assert table.column_names == list(expected)
    assert {name: table.column(name).to_pylist() for name in table.column_names} == expected
    assert table.num_rows == len(selected)


@SETTINGS
@given(DOCUMENT, st.lists(st.sampled_from(QUERIES), min_size=1, max_size=6, unique=True),
       st.booleans())
def test_query_columns_equal_the_walked_ones(rows, queries, as_mapping):
    doc = brindlex.parse(source(rows))
    selected = in_document_order(doc, "//row")
    columns = {f"c{i}": q for i, q in enumerate(queries)} if as_mapping else queries
    table = read_table(doc, "//row", columns, decode=False)
    table.validate(full=True)
    names = list(columns)
    assert table.column_names == names
    assert table.num_rows == len(selected)
    for name, query in zip(names, queries):
        got = table.column(name).to_pylist()
        assert got == [walked_cell(row, query) for row in selected], query
