"""Column types: string columns cast to the types a caller names.

`types` maps column names to a pyarrow type or its name ("float64",
"timestamp[s]", "bool", ...). Casting is pyarrow's own (`pyarrow.compute.cast`),
after surrounding whitespace is trimmed and an empty cell made null, since
neither is a value of a number, a date or a flag. A list column's items are
cast. A cell that does not convert raises ValueError naming the column, the
row and the text, or becomes null with errors="null".
"""

from __future__ import annotations

import bisect
from collections.abc import Mapping

from brindlex.sources import SOURCE_ERRORS

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Union

    import pyarrow as pa

    TypeSpec = Union[str, pa.DataType]

# `errors` of the table functions: the source's, and "null", which also makes
# cells that do not convert to their column's type null.
TABLE_ERRORS = (*SOURCE_ERRORS, "null")


def source_errors(errors: str) -> str:
    """The source's part of a table's `errors`: bytes are replaced under "null" too."""
    return "replace" if errors == "null" else errors


def resolve_types(types: Mapping[str, TypeSpec] | None) -> dict[str, pa.DataType]:
    """{column name: pyarrow type} of a `types` argument."""
    import pyarrow as pa

    if types is None:
        return {}
    if not isinstance(types, Mapping):
        raise TypeError(f"types must be a mapping of column names to types, not "
                        f"{type(types).__name__}")
    resolved = {}
    for name, spec in types.items():
        if isinstance(spec, pa.DataType):
            resolved[name] = spec
        elif isinstance(spec, str):
            try:
                resolved[name] = pa.type_for_alias(spec)
            except ValueError:
                raise ValueError(f"column {name!r}: {spec!r} is not a pyarrow type name "
                                 "(such as 'float64', 'int32', 'timestamp[s]', 'bool')") from None
        else:
            raise TypeError(f"column {name!r}: a type is a pyarrow type or its name, not "
                            f"{type(spec).__name__}")
    return resolved


def item_type(target: pa.DataType, is_list: bool) -> pa.DataType:
    """What the cells (a list column's items) become: a list type given for a
    list column names its items' type."""
    import pyarrow as pa

    if is_list and pa.types.is_list(target):
        return target.value_type
    return target


def cast_columns(table: Any, types: Mapping[str, pa.DataType], errors: str,
                 first_row: int = 0) -> Any:
    """`table` (a Table or a RecordBatch of string and list-of-string columns)
    with the columns `types` names cast; `first_row` is the number of the
    table's first row in what is being read, for messages."""
    if not types:
        return table
    missing = [name for name in types if name not in table.schema.names]
    if missing:
        raise ValueError(f"types names columns the table does not have: {', '.join(missing)}")
    arrays = [cast_column(table.column(i), types[name], name, errors, first_row)
              if name in types else table.column(i)
              for i, name in enumerate(table.schema.names)]
    return type(table).from_arrays(arrays, names=table.schema.names)


def cast_column(column: Any, target: pa.DataType, name: str, errors: str,
                first_row: int) -> pa.Array:
    import pyarrow as pa

    if isinstance(column, pa.ChunkedArray):
        column = column.combine_chunks()
    is_list = pa.types.is_list(column.type) or pa.types.is_large_list(column.type)
    target = item_type(target, is_list)
    cells = column.values if is_list else column
    cast = _cast_cells(cells, target, errors, lambda cell: _row_of(column, cell, is_list) + first_row,
                       name)
    if is_list:
        return pa.ListArray.from_arrays(column.offsets, cast)
    return cast


def _cast_cells(cells: pa.Array, target: pa.DataType, errors: str, row_of: Any,
                name: str) -> pa.Array:
    import pyarrow as pa
    import pyarrow.compute as pc

    if pa.types.is_string(target) or pa.types.is_large_string(target):
        return pc.cast(cells, target)
    try:
        pc.cast(pa.array([], cells.type), target)
    except pa.ArrowNotImplementedError:
        raise ValueError(f"column {name!r}: text cannot be cast to {target}") from None
    trimmed = pc.utf8_trim_whitespace(cells)
    text = pc.if_else(pc.equal(trimmed, ""), pa.scalar(None, trimmed.type), trimmed)
    try:
        return pc.cast(text, target)
    except pa.ArrowInvalid:
        pass
    bad = _failing_cells(text, target, first_only=errors != "null")
    if errors != "null":
        cell = bad[0]
        raise ValueError(f"column {name!r}, row {row_of(cell)}: cannot convert "
                         f"{cells[cell].as_py()!r} to {target}")
    return pc.cast(_with_nulls(text, bad), target)


def _failing_cells(text: pa.Array, target: pa.DataType, first_only: bool) -> list[int]:
    """Indices of the cells of `text` that do not cast, in order. Halves that
    cast are passed over whole, so the cost grows with the failing cells, not
    with the column."""
    import pyarrow as pa
    import pyarrow.compute as pc

    failing: list[int] = []
    pending = [(0, len(text))]
    while pending:
        start, stop = pending.pop()
        try:
            pc.cast(text.slice(start, stop - start), target)
            continue
        except pa.ArrowInvalid:
            pass
        if stop - start == 1:
            failing.append(start)
            if first_only:
                break
            continue
        middle = (start + stop) // 2
        pending += [(middle, stop), (start, middle)]  # the first half first
    return failing


def _with_nulls(text: pa.Array, cells: list[int]) -> pa.Array:
    import pyarrow as pa

    pieces = []
    start = 0
    for cell in cells:
        pieces += [text.slice(start, cell - start), pa.nulls(1, text.type)]
        start = cell + 1
    pieces.append(text.slice(start))
    return pa.concat_arrays(pieces)


def _row_of(column: pa.Array, cell: int, is_list: bool) -> int:
    if not is_list:
        return cell
    # The row whose items hold `cell`: the last whose first item is at or before it.
    return bisect.bisect_right(column.offsets.to_pylist(), cell) - 1
