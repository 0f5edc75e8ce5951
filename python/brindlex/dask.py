"""Records of many files, or of files too large for one machine, as a Dask DataFrame.

`read_table(paths, rows, columns=None)` makes one partition per file and splits
each large uncompressed file into byte ranges that start at a record, so that
every range is read on its own by `iter_batches`. Dask schedules the work, on
the threads of this process or on any `distributed` cluster the caller has
connected to; the partitions are plain function calls over (path, start, end).
"""

from __future__ import annotations

import glob
import os
from collections.abc import Iterable
from typing import TYPE_CHECKING, Any

import pyarrow as pa

from brindlex import _fast
from brindlex.column_types import TABLE_ERRORS, cast_columns, source_errors
from brindlex.reading import check_errors
from brindlex.sources import HEAD_BYTES, compression_of, encoding_of
from brindlex.streaming import TextBlocks, absent_column, batches_of, iter_batches
from brindlex.table_shape import TableShape, column_type, table_shape
from brindlex.tables import check_table_queries, record_name_of

if TYPE_CHECKING:
    from collections.abc import Mapping, Sequence

    from brindlex.column_types import TypeSpec
    from brindlex.table_shape import Columns

# Uncompressed files larger than this are split into ranges of about this size.
DEFAULT_BLOCKSIZE = 256 << 20
_SCAN_BLOCK = 4 << 20


def read_table(paths: str | os.PathLike[str] | Iterable[str | os.PathLike[str]], rows: str,
               columns: Columns = None, *, decode: bool = True,
               types: Mapping[str, TypeSpec] | None = None, lists: Sequence[str] | None = None,
               errors: str = "strict", blocksize: int | None = DEFAULT_BLOCKSIZE) -> Any:
    """A `dask.dataframe.DataFrame` of the records named by `rows` in `paths`.

    `paths` is a path, a glob pattern or a list of paths. `rows` and `columns`
    are those of `brindlex.iter_batches`: "name" or "//name", and queries
    evaluated within each record. With `columns=None` the columns are inferred
    from the first batch of the first file and fixed for every partition. A
    file larger than `blocksize` (None: never) that is not compressed is split
    into ranges starting at records, found by one scan of the file here.
    Partitions are built on the workers. `decode`, `types`, `lists` and
    `errors` are those of `brindlex.read_table`; a typed or list column has
    pandas' Arrow dtype of its type (`pandas.ArrowDtype`), so that every
    partition has the same dtypes, nulls included; other columns are strings.
    A cell that does not convert names its row counted from the start of its
    partition, and the partition's file and first byte.
    """
    import dask.dataframe as dd

    check_errors(errors, TABLE_ERRORS)
    check_table_queries(rows, columns)
    shape = table_shape(columns, lists, types)
    record_name = record_name_of(rows)
    files = _expand(paths)
    if not files:
        raise FileNotFoundError(f"no file matches {paths!r}")
    if shape.inferred:
        with iter_batches(files[0], rows, batch_rows=1024, decode=decode, lists=lists,
                          errors=source_errors(errors)) as reader:
            names: list[str] = reader.schema.names
        missing = [name for name in shape.types if name not in names]
        if missing:
            raise ValueError(f"types names columns the first batch of {files[0]} does not "
                             f"have: {', '.join(missing)}")
    else:
        names = list(shape.names or ())
    parts = [part for path in files for part in _ranges(path, record_name, blocksize)]
    meta = _frame(pa.schema([(name, column_type(shape, name)) for name in names]).empty_table(),
                  shape)
    return dd.from_map(  # type: ignore[no-untyped-call]
        _read_part, parts, args=(rows, names, shape, decode, errors), meta=meta,
        label="brindlex-read-table", enforce_metadata=False)


def _expand(paths: Any) -> list[str]:
    if isinstance(paths, (str, os.PathLike)):
        path = os.fspath(paths)
        if any(c in path for c in "*?["):
            return sorted(glob.glob(path))
        return [path]
    return [os.fspath(p) for p in paths]


def _ranges(path: str, record_name: str, blocksize: int | None) -> list[tuple[str, int, int | None]]:
    """(path, start, end) of each partition of one file; end None: to the end."""
    size = os.path.getsize(path)
    with open(path, "rb") as file:
        head = file.read(HEAD_BYTES)
    # Only plain UTF-8 splits: a range past the head could not see how the
    # text is compressed or encoded.
    plain = compression_of(head) is None and encoding_of(head) is None
    if blocksize is None or not plain or size <= blocksize:
        return [(path, 0, None)]
    targets = list(range(blocksize, size, blocksize))
    finder = _fast.RecordStarts(record_name, targets)
    with open(path, "rb") as file:
        while block := file.read(_SCAN_BLOCK):
            finder.feed(block)
    starts = sorted(set(s for s in finder.finish() if s < size))
    bounds = [0, *starts, size]
    return [(path, begin, end) for begin, end in zip(bounds, bounds[1:]) if end > begin]


class _Range:
    """A binary reader of bytes [start, end) of a file."""

    def __init__(self, path: str, start: int, end: int | None) -> None:
        self._file = open(path, "rb")
        self._file.seek(start)
        self._left = None if end is None else end - start

    def read(self, size: int = -1) -> bytes:
        if self._left is not None:
            size = self._left if size < 0 else min(size, self._left)
        data = self._file.read(size)
        if self._left is not None:
            self._left -= len(data)
        return data

    def close(self) -> None:
        self._file.close()


def _read_part(part: tuple[str, int, int | None], rows: str, names: list[str], shape: TableShape,
               decode: bool, errors: str) -> Any:
    path, start, end = part
    piece = _Range(path, start, end)
    source = TextBlocks(piece, errors=source_errors(errors))
    # A range of a file may leave the document's elements open at either end.
    whole = start == 0 and end is None
    # Columns are read as text and cast once the partition is whole: a range
    # may lack an inferred column, which then reads as null.
    text_shape = TableShape(shape.names, shape.queries, shape.lists, {})
    try:
        batches = list(_batches(source, rows, text_shape, decode, whole))
    finally:
        piece.close()
    schema = pa.schema([(name, column_type(text_shape, name)) for name in names])
    table = pa.Table.from_batches([_conform(b, schema) for b in batches], schema=schema)
    try:
        table = cast_columns(table, shape.types, errors)
    except ValueError as error:
        raise ValueError(f"{error} (rows of {path} from byte {start})") from None
    return _frame(table, shape)


def _frame(table: pa.Table, shape: TableShape) -> Any:
    import pandas as pd  # type: ignore[import-untyped, unused-ignore]

    arrow_typed = {table.schema.field(name).type for name in [*shape.types, *shape.lists]
                   if name in table.schema.names}
    return table.to_pandas(types_mapper=lambda kind: pd.ArrowDtype(kind)
                           if kind in arrow_typed else None)


def _batches(source: TextBlocks, rows: str, shape: TableShape, decode: bool,
             whole: bool) -> Iterable[pa.RecordBatch]:
    try:
        yield from batches_of(source, rows, shape, decode=decode, threads=1, whole=whole)
    except ValueError as error:
        # A range holding no record at all, when the columns are inferred.
        if not shape.inferred or "selects nothing" not in str(error):
            raise


def _conform(batch: pa.RecordBatch, schema: pa.Schema) -> pa.RecordBatch:
    present = set(batch.schema.names)
    return pa.RecordBatch.from_arrays(
        [batch.column(name) if name in present else absent_column(field.type, batch.num_rows)
         for field in schema for name in [field.name]], schema=schema)
