"""Values and tables straight from a document, with no Element per node.

`values` gives the string value of every node a query selects; `read_table`
turns the rows a query selects into a `pyarrow.Table` whose string columns are
built natively from offsets and bytes. Both give data as an XML processor
reports it (references decoded, line ends normalised) unless `decode=False`
asks for the text as written. Both read any source the way `brindlex.parse_file`
does. pyarrow is imported on the first table, not with this module.
"""

from __future__ import annotations

import os
import re

from _brindlex import Document, Element
from brindlex import _fast
from brindlex.column_types import TABLE_ERRORS, cast_columns, source_errors
from brindlex.query_check import check_query
from brindlex.reading import (check_errors, document_of, is_compressed, parse_utf8_input,
                              utf8_input)
from brindlex.table_shape import arrow_arrays, column_queries, table_shape

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Mapping, Sequence
    from typing import Any

    import pyarrow as pa

    from brindlex.column_types import TypeSpec
    from brindlex.reading import Source
    from brindlex.table_shape import TableShape
    from brindlex.table_shape import Columns


def values(target: Document | Element | Source, query: str, *, decode: bool = True,
           errors: str = "strict", timeout: float | None = None) -> list[str]:
    """The string value of every node `query` selects from `target`, in order.

    `target` is a Document or an Element, or a source `brindlex.parse_file`
    reads (a path, XML bytes or a binary file object; `errors` as there). The
    query is evaluated exactly as `target.xpath(query)` is. An attribute gives
    its value, a text node its text, an element all the text below it (CDATA
    content included). Values are decoded as `read_table` decodes cells;
    `decode=False` returns them as written (`&amp;` stays `&amp;`). The query
    runs without the interpreter lock; after `timeout` seconds it raises
    TimeoutError.
    """
    check_errors(errors)
    if not isinstance(target, Element):
        target = document_of(target, errors)
    return _fast.node_values(target, query, decode, timeout)


def read_table(source: Document | Source, rows: str, columns: Columns = None, *,
               decode: bool = True, types: Mapping[str, TypeSpec] | None = None,
               lists: Sequence[str] | None = None, errors: str = "strict",
               timeout: float | None = None) -> pa.Table:
    """The rows `rows` selects from `source`, as a `pyarrow.Table`.

    `source` is a Document, or what `brindlex.parse_file` reads: a path (`str`
    or `os.PathLike`), XML bytes or a binary file object, compressed or not, in
    any encoding. `rows` is evaluated like `Document.xpath`.

    With `columns=None` the record shape is inferred: a column per attribute of
    the row elements, then a column per child element name, in first-seen
    order; a child's cell is its text when it has no element children, else
    null; a missing value is null. `columns` may instead map column names to
    relative queries, or list queries (each column named by its query): a cell
    is the string value of the first node its query selects from the row, null
    when it selects nothing.

    Cells are data as an XML processor reports them: the five predefined
    entities and character references decoded, line ends normalised (CRLF and a
    lone CR become LF), and in attribute values every literal tab or line end a
    space; an unknown or malformed reference stays as written. CDATA content
    holds no references: `&amp;` inside a section stays as it is, and only its
    line ends are normalised. `decode=False` gives every cell as written.
    `table.to_pandas()` gives a DataFrame. Rows come in document order, each
    once, as a node-set does.

    Columns are strings unless `types` maps their names to a pyarrow type or
    its name ("float64", "int32", "timestamp[s]", "bool", ...): they are cast
    with pyarrow's compute functions, surrounding whitespace trimmed and an
    empty cell null. Columns named in `lists` hold every value instead of the
    first (a query's) or the last (an inferred name's), as a list per row, in
    document order; a list column's type is that of its items.

    `errors` is what becomes of what cannot be read as asked: "strict" raises
    (UnicodeDecodeError for bytes that do not transcode, ValueError naming the
    column, row and text for a cell that does not convert to its type);
    "replace" puts U+FFFD in place of such bytes; "null" does that too and
    makes such cells null.

    With `rows` of the form "//name", compressed input and files of
    `STREAM_THRESHOLD` bytes or more are read in chunks (see `iter_batches`),
    with the same result but for input that ends inside a record, which raises
    ValueError; column queries then see only the record and what is inside it.

    Queries run without the interpreter lock, so other threads go on; after
    `timeout` seconds the call raises TimeoutError.
    """
    import pyarrow as pa

    check_errors(errors, TABLE_ERRORS)
    check_table_queries(rows, columns)
    shape = table_shape(columns, lists, types)
    if worth_streaming(source, rows):
        from brindlex.streaming import stream_table

        return stream_table(source, rows, shape, decode=decode, errors=errors, timeout=timeout)
    names, arrays, count = whole_document_columns(source, rows, shape, decode, errors, timeout)
    if shape.queries is None:
        if count == 0:
            raise nothing_to_infer(rows)
        if not names:
            # A table of no columns could not even say how many rows it has.
            raise no_columns(rows)
    table = pa.Table.from_arrays(arrow_arrays(arrays, count), names=names)
    return cast_columns(table, shape.types, errors)


def whole_document_columns(source: Document | Source, rows: str, shape: TableShape, decode: bool,
                           errors: str, timeout: float | None) -> tuple[list[str], list[Any], int]:
    """The columns of a table read from the whole of `source`: straight from
    its text when the rows and columns allow it (the same cells, without
    parsing it into a document), else through the parsed document."""
    if isinstance(source, Document):
        document = source
    else:
        text = utf8_input(source, source_errors(errors))
        direct = _fast.direct_columns(text, rows, shape.names, shape.queries, decode, shape.lists,
                                      timeout)
        if direct is not None:
            return direct
        document = parse_utf8_input(text)
    if shape.queries is None:
        return _fast.record_columns(document, rows, decode, shape.lists, timeout)
    assert shape.names is not None
    return _fast.query_columns(document, rows, shape.names, shape.queries, decode, shape.lists,
                               timeout)


def check_table_queries(rows: str, columns: Columns) -> None:
    """Raise `QuerySyntaxError` for a rows or column query the engine refuses,
    before any input is read."""
    check_query(rows)
    if columns is not None:
        for query in column_queries(columns)[1]:
            check_query(query)


def nothing_to_infer(rows: str) -> ValueError:
    return ValueError(f"the rows query {rows!r} selects nothing, so no columns can be inferred")


def no_columns(rows: str) -> ValueError:
    return ValueError(f"the rows {rows!r} selects have no attributes, text or child "
                      "elements to make columns of")


# Files at least this large are read in chunks when the rows query allows it.
STREAM_THRESHOLD = 256 << 20


_RECORD_QUERY = re.compile(r"(?://)?([^\s/\[\]@()|*=<>'\"!?,$]+)")


def record_name_of(rows: str) -> str:
    """The element name of a streaming rows query: "name" or "//name"."""
    match = _RECORD_QUERY.fullmatch(rows.strip()) if isinstance(rows, str) else None
    if match is None or match.group(1).startswith(("-", ".")) or match.group(1)[0].isdigit():
        raise ValueError("streaming reads the records of one element name: rows must be "
                         f"'name' or '//name', not {rows!r}")
    return match.group(1)


def is_record_query(rows: object) -> bool:
    """Whether `rows` is "//name", the rows query a large file is streamed for."""
    if not isinstance(rows, str) or not rows.lstrip().startswith("//"):
        return False
    try:
        record_name_of(rows)
    except ValueError:
        return False
    return True


def worth_streaming(source: Any, rows: str) -> bool:
    """Whether `read_table` reads `source` in chunks: rows "//name", and
    compressed input (whose size in memory its file does not show) or a file
    of at least `STREAM_THRESHOLD` bytes."""
    if isinstance(source, Document) or not is_record_query(rows):
        return False
    if is_compressed(source):
        return True
    if not isinstance(source, (str, os.PathLike)):
        return False
    try:
        return os.path.getsize(source) >= STREAM_THRESHOLD
    except OSError:
        return False  # reported by the ordinary path
