"""What a table is asked to hold, and its columns made into Arrow arrays.

A `TableShape` gathers the table functions' `columns`, `lists` and `types`
once, checked: the column names and queries (None: inferred from the rows),
the columns that hold every value as a list, and the types columns are cast
to. `arrow_arrays` wraps the columns the native extraction built.
"""

from __future__ import annotations

from collections.abc import Mapping, Sequence

from brindlex.column_types import item_type, resolve_types

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Union

    import pyarrow as pa

    from brindlex.column_types import TypeSpec

    Columns = Union[None, Mapping[str, str], Sequence[str]]


class TableShape:
    """Given columns (`names` and `queries`, both None when inferred), the
    names of list columns, and the pyarrow type of each typed column."""

    __slots__ = ("names", "queries", "lists", "types")

    def __init__(self, names: list[str] | None, queries: list[str] | None, lists: list[str],
                 types: dict[str, Any]) -> None:
        self.names = names
        self.queries = queries
        self.lists = lists
        self.types = types

    @property
    def inferred(self) -> bool:
        return self.queries is None


def table_shape(columns: Columns = None, lists: Sequence[str] | None = None,
                types: Mapping[str, TypeSpec] | None = None) -> TableShape:
    names = queries = None
    if columns is not None:
        names, queries = column_queries(columns)
    if lists is None:
        lists = []
    elif isinstance(lists, (str, bytes)) or not isinstance(lists, Sequence) or not all(
            isinstance(name, str) for name in lists):
        raise TypeError(f"lists must be a list of column names, not {lists!r}")
    if names is not None:
        unknown = [name for name in lists if name not in names]
        if unknown:
            raise ValueError(f"lists names columns that are not among the columns: "
                             f"{', '.join(unknown)}")
    return TableShape(names, queries, list(lists), resolve_types(types))


def column_queries(columns: Any) -> tuple[list[str], list[str]]:
    if isinstance(columns, Mapping):
        items = list(columns.items())
    elif isinstance(columns, Sequence) and not isinstance(columns, (str, bytes, bytearray)):
        items = [(query, query) for query in columns]
    else:
        raise TypeError("columns must be None, a mapping of names to queries or a list of "
                        f"queries, not {type(columns).__name__}")
    for name, query in items:
        if not isinstance(name, str) or not isinstance(query, str):
            raise TypeError("column names and queries must be str, got "
                            f"{type(name).__name__}: {type(query).__name__}")
    return [name for name, _ in items], [query for _, query in items]


def column_type(shape: TableShape, name: str) -> pa.DataType:
    """The Arrow type column `name` has once read and cast."""
    import pyarrow as pa

    is_list = name in shape.lists
    cells = item_type(shape.types[name], is_list) if name in shape.types else pa.string()
    return pa.list_(cells) if is_list else cells


def schema_of(shape: TableShape) -> pa.Schema:
    """The schema of a table of the shape's given columns."""
    import pyarrow as pa

    assert shape.names is not None
    return pa.schema([(name, column_type(shape, name)) for name in shape.names])


def arrow_arrays(columns: Sequence[tuple[Any, ...]], rows: int) -> list[pa.Array]:
    """The columns the native extraction built, each over its buffers without
    a copy: (length, null count, validity or None, offsets, data, whether the
    offsets are 64-bit, a list column's row offsets or None). One loop with
    pyarrow's names looked up once: a table's columns are wrapped on every
    call, and that is most of a small table's time in Python."""
    import pyarrow as pa

    from_buffers = pa.Array.from_buffers
    py_buffer = pa.py_buffer
    kinds = (pa.string(), pa.large_string())
    arrays = []
    for length, null_count, validity, offsets, data, wide, list_offsets in columns:
        kind = kinds[wide]
        cells = from_buffers(kind, length,
                             [None if validity is None else py_buffer(validity),
                              py_buffer(offsets), py_buffer(data)],
                             null_count=null_count)
        if list_offsets is not None:
            cells = from_buffers(pa.list_(kind), rows, [None, py_buffer(list_offsets)],
                                 children=[cells])
        arrays.append(cells)
    return arrays
