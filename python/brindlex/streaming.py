"""Records of a file of any size, read in chunks with bounded memory.

`iter_batches` reads a file, or any binary stream, piece by piece: the text is
decompressed and transcoded to UTF-8 as it comes, cut into chunks of whole
records, and each chunk is parsed and turned into columns on native worker
threads without the interpreter lock, while this thread reads on. Batches come
out in document order as a `pyarrow.RecordBatchReader`.
"""

from __future__ import annotations

import itertools
import os
import stat
import time

from brindlex import _fast
from brindlex.column_types import TABLE_ERRORS, cast_columns, source_errors
from brindlex.reading import check_errors
from brindlex.sources import HEAD_BYTES, compression_of, decompressing_reader, encoding_of
from brindlex.table_shape import TableShape, arrow_arrays, schema_of, table_shape
from brindlex.tables import check_table_queries, no_columns, nothing_to_infer, record_name_of
from brindlex.transcode import utf8_pieces

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Generator, Iterator, Mapping, Sequence
    from typing import Any, BinaryIO

    import pyarrow as pa

    from brindlex.column_types import TypeSpec
    from brindlex.table_shape import Columns

DEFAULT_BATCH_ROWS = 65536
# Text read, decompressed and fed at a time.
DEFAULT_CHUNK_SIZE = 1 << 20
# Most XML text a chunk of records holds before it is handed to a worker.
_CHUNK_BYTES = 4 << 20
# Text a worker scans for records at a time.
_BLOCK_BYTES = 4 << 20

class TextBlocks:
    """The text of a source as UTF-8 blocks: decompressed by its magic bytes,
    transcoded by its byte order mark or declared encoding.

    `raw_bytes` counts the bytes read from the source itself (compressed ones,
    for a compressed file), `total_bytes` is the source's size when known.
    `errors` is what becomes of bytes that do not transcode (`brindlex.sources`).
    """

    def __init__(self, source: Any, chunk_size: int = DEFAULT_CHUNK_SIZE,
                 errors: str = "strict") -> None:
        if chunk_size <= 0:
            raise ValueError("chunk_size must be positive")
        self.chunk_size = chunk_size
        self.errors = check_errors(errors)
        self.raw_bytes = 0
        self.total_bytes: int | None = None
        self.rest_fd: int | None = None
        self._owned: BinaryIO | None = None
        if isinstance(source, (str, os.PathLike)):
            path = os.fsdecode(os.fspath(source))
            self._owned = open(path, "rb")
            self._raw: BinaryIO = self._owned
            self.total_bytes = os.fstat(self._owned.fileno()).st_size
        elif isinstance(source, (bytes, bytearray, memoryview)):
            import io

            self._raw = io.BytesIO(bytes(source))
            self.total_bytes = len(source)
        elif callable(getattr(source, "read", None)):
            self._raw = source
        else:
            raise TypeError("source must be a path, bytes or a binary file object, "
                            f"not {type(source).__name__}")

    def close(self) -> None:
        if self._owned is not None:
            self._owned.close()

    def _read_raw(self, size: int) -> bytes:
        data = self._raw.read(size)
        if not isinstance(data, (bytes, bytearray)):
            raise TypeError(f"a binary file object is needed; this one reads {type(data).__name__}")
        self.raw_bytes += len(data)
        return bytes(data)

    def __iter__(self) -> Iterator[bytes]:
        return self.pieces(rest_from_file=False)

    def pieces(self, rest_from_file: bool) -> Iterator[bytes]:
        """The UTF-8 text, piece by piece. With `rest_from_file`, a file
        opened here whose head shows plain UTF-8 (not compressed, no other
        encoding, strict errors) gives only the text of its head: then
        `rest_fd` is the descriptor, at the first byte not given, that the
        caller reads the rest from, counting it in `raw_bytes`."""
        head = self._read_raw(max(self.chunk_size, HEAD_BYTES))
        reader: Any = _Prepended(head, self)
        compression = compression_of(head)
        if compression is not None:
            reader = decompressing_reader(reader, compression)
        # A decompressing reader may give less than asked for; the head
        # must hold what encoding_of looks at.
        first, fault = b"", None
        try:
            while len(first) < HEAD_BYTES and (more := reader.read(max(self.chunk_size,
                                                                          HEAD_BYTES))):
                first += more
        except Exception as error:  # raised after the text before it
            fault = error

        encoding = encoding_of(first[:HEAD_BYTES])
        plain = compression is None and encoding is None and self.errors == "strict"
        # A regular file only: a named pipe opened by path cannot be moved in.
        rest_from_file = (rest_from_file and plain and fault is None and self._owned is not None
                          and stat.S_ISREG(os.fstat(self._owned.fileno()).st_mode))

        def pieces() -> Iterator[bytes]:
            if first:
                yield first
            if fault is not None:
                raise fault
            if rest_from_file:
                return
            while block := reader.read(self.chunk_size):
                yield block

        yield from utf8_pieces(pieces(), encoding, self.errors)
        if rest_from_file:
            assert self._owned is not None
            # The file object's own buffer is left behind: the descriptor
            # goes on from the first byte it has not given.
            self.rest_fd = self._owned.fileno()
            os.lseek(self.rest_fd, self._owned.tell(), os.SEEK_SET)


class _Prepended:
    """A reader that gives `head` first, then the rest of the source."""

    def __init__(self, head: bytes, blocks: TextBlocks) -> None:
        self._head = head
        self._blocks = blocks

    def read(self, size: int = -1) -> bytes:
        if self._head:
            if size < 0 or size >= len(self._head):
                data, self._head = self._head, b""
                rest = size - len(data) if size >= 0 else -1
                if rest != 0:
                    data += self._blocks._read_raw(rest)
                return data
            data, self._head = self._head[:size], self._head[size:]
            return data
        return self._blocks._read_raw(size)

    def readable(self) -> bool:
        return True


def default_threads() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def chunk_tables(blocks: TextBlocks, record_name: str, shape: TableShape, *, batch_rows: int,
                 threads: int | None, decode: bool,
                 whole: bool = True) -> Iterator[tuple[list[str], list[Any], int]]:
    """Each chunk's (names, columns, row count), in document order. With
    inferred columns every chunk infers its own. `whole` says the text is a
    whole document, which must close every element it opens; a part of one
    (a range of a file) need not."""
    if batch_rows <= 0:
        raise ValueError("batch_rows must be positive")
    threads = default_threads() if threads is None else threads
    if threads <= 0:
        raise ValueError("threads must be positive")
    # One thread: every chunk is parsed on this thread, between reads.
    stream = _fast.RecordStream(record_name, shape.names, shape.queries, decode,
                                0 if threads == 1 else threads, batch_rows, _CHUNK_BYTES,
                                shape.lists, _BLOCK_BYTES)
    try:
        fault = yield from _feed_until_fault(stream, blocks)
        stream.finish()
        while (table := stream.next(True)) is not None:
            yield table
        if fault is not None:
            raise fault
        if stream.truncated_bytes:
            raise ValueError(f"the input ends inside a <{record_name}> record "
                             f"({stream.truncated_bytes} bytes of it are left out)")
        if whole and stream.open_element is not None:
            raise ValueError(f"the input ends inside <{stream.open_element}>")
    finally:
        blocks.close()


def _feed_until_fault(stream: Any, blocks: TextBlocks) -> Generator[Any, None, Exception | None]:
    """Feeds every block to `stream`, giving the tables ready meanwhile, until
    the source ends or fails; returns its failure. The records complete
    before a failure still count, so it is raised only after them."""
    source = blocks.pieces(rest_from_file=True)
    while True:
        try:
            block = next(source)
        except StopIteration:
            break
        except Exception as fault:
            return fault
        stream.feed(block)
        while (table := stream.next(False)) is not None:
            yield table
    if blocks.rest_fd is None:
        return None
    while True:
        # Straight into the stream's blocks: no bytes object, no copy here.
        try:
            read = stream.feed_file(blocks.rest_fd, blocks.chunk_size)
        except OSError as fault:
            return fault
        if read == 0:
            return None
        blocks.raw_bytes += read
        while (table := stream.next(False)) is not None:
            yield table


def record_batch(names: list[str], arrays: list[Any], count: int,
                 schema: pa.Schema | None = None) -> pa.RecordBatch:
    """A chunk's columns as a batch of `string` (or list of `string`) columns;
    with `schema`, of that schema's columns: one the chunk lacks is null, or
    empty lists for a list column (so a chunk without columns keeps its rows)."""
    import pyarrow as pa

    columns = {name: _narrow(array) for name, array in zip(names, arrow_arrays(arrays, count))}
    if schema is None:
        return pa.RecordBatch.from_arrays(list(columns.values()), names=list(columns)) \
            if columns else pa.RecordBatch.from_pydict({})
    return pa.RecordBatch.from_arrays(
        [columns[field.name] if field.name in columns else absent_column(field.type, count)
         for field in schema], schema=schema)


def _narrow(array: pa.Array) -> pa.Array:
    # Batches share one schema of `string` columns; a chunk's column over
    # 2 GiB cannot be narrowed and raises here.
    import pyarrow as pa

    if array.type == pa.large_string():
        return array.cast(pa.string())
    if array.type == pa.list_(pa.large_string()):
        return array.cast(pa.list_(pa.string()))
    return array


def absent_column(kind: pa.DataType, rows: int) -> pa.Array:
    import pyarrow as pa

    if pa.types.is_list(kind):
        return pa.array([[]] * rows, kind)
    return pa.nulls(rows, kind)


def _cast(batches: Iterator[pa.RecordBatch], shape: TableShape,
          errors: str) -> Iterator[pa.RecordBatch]:
    """`batches` with the shape's column types, rows numbered across them."""
    first_row = 0
    for batch in batches:
        yield cast_columns(batch, shape.types, errors, first_row)
        first_row += batch.num_rows


def iter_batches(source: Any, rows: str, columns: Columns = None, *,
                 batch_rows: int = DEFAULT_BATCH_ROWS, threads: int | None = None,
                 decode: bool = True, types: Mapping[str, TypeSpec] | None = None,
                 lists: Sequence[str] | None = None, chunk_size: int = DEFAULT_CHUNK_SIZE,
                 errors: str = "strict") -> pa.RecordBatchReader:
    """The rows and cells `read_table` gives, read in chunks with bounded memory.

    `source` is a path, XML bytes or a binary file object (an unseekable stream
    such as standard input included); compressed input and other encodings are
    read as `brindlex.parse_file` reads them. `rows` names the record element,
    "name" or "//name": every element of that name is a row, in document order,
    nested ones included. Columns are queries evaluated within each record, as
    in `read_table`; they see the record and what is inside it, nothing around
    it. With `columns=None` the columns are inferred from the first batch and
    fixed for the rest: a name first seen later is left out, a missing one is
    null. `types`, `lists` and `errors` are those of `read_table`.

    A batch holds at most `batch_rows` records (and about 4 MiB of XML).
    `threads` worker threads parse chunks (None: one per core; 1: all on the
    calling thread); `chunk_size` bytes are read at a time. The result is a
    `pyarrow.RecordBatchReader`: iterate it for `pyarrow.RecordBatch` objects,
    or hand it to anything that reads Arrow streams (DuckDB, Polars). If the
    input ends inside a record, the complete records come out first, then
    ValueError.
    """
    check_errors(errors, TABLE_ERRORS)
    check_table_queries(rows, columns)
    return batches_of(TextBlocks(source, chunk_size, source_errors(errors)), rows,
                      table_shape(columns, lists, types), batch_rows=batch_rows,
                      threads=threads, decode=decode, errors=errors)


def batches_of(blocks: TextBlocks, rows: str, shape: TableShape, *,
               batch_rows: int = DEFAULT_BATCH_ROWS, threads: int | None = None,
               decode: bool = True, errors: str = "strict",
               whole: bool = True) -> pa.RecordBatchReader:
    """`iter_batches` over text blocks already opened (whose progress the
    caller may follow); `whole` as for `chunk_tables`."""
    import pyarrow as pa

    record_name = record_name_of(rows)
    tables = chunk_tables(blocks, record_name, shape, batch_rows=batch_rows, threads=threads,
                          decode=decode, whole=whole)
    if not shape.inferred:
        batches = (record_batch(*table) for table in tables)
        return pa.RecordBatchReader.from_batches(schema_of(shape), _cast(batches, shape, errors))
    first_table = next(tables, None)
    if first_table is None:
        raise nothing_to_infer(rows)
    first = record_batch(*first_table)
    found = first.schema

    def all_of_them() -> Iterator[pa.RecordBatch]:
        yield first
        for table in tables:
            yield record_batch(*table, schema=found)

    typed = _cast(all_of_them(), shape, errors)
    first_typed = next(typed)
    return pa.RecordBatchReader.from_batches(first_typed.schema,
                                             itertools.chain([first_typed], typed))


def stream_table(source: Any, rows: str, shape: TableShape, *, decode: bool, errors: str,
                 threads: int | None = None, timeout: float | None = None) -> pa.Table:
    """`read_table` of a large file, streamed: the same table, read in chunks.
    Inferred columns are the union of every chunk's, in first-seen order.
    Past `timeout` seconds it raises TimeoutError between two chunks."""
    import pyarrow as pa

    record_name = record_name_of(rows)
    deadline = None if timeout is None else time.monotonic() + timeout
    tables: list[tuple[list[str], list[Any], int]] = []
    for chunk in chunk_tables(TextBlocks(source, errors=source_errors(errors)), record_name,
                              shape, batch_rows=DEFAULT_BATCH_ROWS, threads=threads,
                              decode=decode):
        if deadline is not None and time.monotonic() > deadline:
            raise TimeoutError("the query ran past its timeout")
        tables.append(chunk)
    if shape.inferred:
        if not tables:
            raise nothing_to_infer(rows)
        schema = _union_schema(tables)
        if not schema.names:
            raise no_columns(rows)
    else:
        schema = schema_of(TableShape(shape.names, shape.queries, shape.lists, {}))
    table = pa.Table.from_batches([record_batch(*t, schema=schema) for t in tables], schema=schema)
    return cast_columns(table, shape.types, errors)


def _union_schema(tables: list[tuple[list[str], list[Any], int]]) -> pa.Schema:
    """Every chunk's columns, in first-seen order, as strings or lists of them."""
    import pyarrow as pa

    found: dict[str, pa.DataType] = {}
    for names, arrays, _ in tables:
        for name, array in zip(names, arrays):
            is_list = array[-1] is not None
            found.setdefault(name, pa.list_(pa.string()) if is_list else pa.string())
    return pa.schema(list(found.items()))
