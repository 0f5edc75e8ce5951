"""`brindlex table FILE --rows QUERY`: write the rows a query selects as a table."""

from __future__ import annotations

import argparse
import re
import sys

from _brindlex import parse
from brindlex import tables
from brindlex.cli.inputs import (STDIN, InputError, add_errors_option, add_file_argument,
                                 read_input)
from brindlex.cli.output import output_file
from brindlex.cli.stream_progress import StreamProgress
from brindlex.cli.table_output import FORMATS, output_format
from brindlex.cli.value_form import add_value_form_options
from brindlex.column_types import TABLE_ERRORS, source_errors
from brindlex.query_check import check_query
from brindlex.streaming import TextBlocks, batches_of
from brindlex.table_shape import TableShape, table_shape
from brindlex.tables import read_table

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Iterable, Iterator
    from typing import BinaryIO

    import pyarrow as pa

# NAME in NAME=QUERY: anything a predicate or path would not start with, so
# that "item[@a='1']" on its own stays one query.
_COLUMN_NAME = re.compile(r"[^=\[\]@/()'\"*|]+")


def register(commands: "argparse._SubParsersAction[argparse.ArgumentParser]") -> None:
    parser = commands.add_parser(
        "table",
        help="write the rows a query selects as CSV, Parquet, JSON lines or Arrow",
        description="Select rows from FILE with an XPath query and write them as a table: "
        "by default a column per attribute and per child element of the rows, or the "
        "columns given with --column. Values are written as an XML processor reports "
        "them, references decoded, or as they stand in the file with --raw. Compressed "
        "files and other encodings are read too. With rows of the form //name, standard "
        "input, compressed files and files of 256 MB or more are streamed with bounded memory (the columns are "
        "then inferred from the first batch of records), with a progress bar on a "
        "terminal.",
    )
    add_file_argument(parser)
    add_errors_option(parser, TABLE_ERRORS)
    parser.add_argument("--rows", required=True, metavar="QUERY",
                        help="the query selecting the rows, e.g. //item")
    parser.add_argument("--column", action="append", default=[], metavar="NAME=QUERY",
                        dest="columns",
                        help="a column: its name and a query relative to each row, e.g. "
                        "id=@id; a QUERY alone names the column after itself; repeat for "
                        "more columns")
    parser.add_argument("--format", choices=FORMATS,
                        help="output format (default: from the suffix of OUT, .csv, .parquet, "
                        ".jsonl or .ndjson, .feather or .arrow; csv on standard output)")
    parser.add_argument("--type", action="append", default=[], metavar="NAME=TYPE",
                        dest="types", type=type_spec,
                        help="cast column NAME to a pyarrow type, e.g. price=float64 or "
                        "when=timestamp[s]; a cell that does not convert is an error, or null "
                        "with --errors null; repeat for more columns")
    parser.add_argument("--list", action="append", default=[], metavar="NAME", dest="lists",
                        help="column NAME holds every value of the row as a list (not for "
                        "CSV); repeat for more columns")
    parser.add_argument("-o", "--output", metavar="OUT",
                        help="write to OUT instead of standard output")
    add_value_form_options(parser)
    parser.set_defaults(run=run)


def type_spec(argument: str) -> tuple[str, str]:
    """(name, type) of one --type argument."""
    name, equals, kind = argument.partition("=")
    if not (equals and name and kind):
        raise argparse.ArgumentTypeError(f"expected NAME=TYPE, got {argument!r}")
    return name, kind


def column_spec(argument: str) -> tuple[str, str]:
    """(name, query) of one --column argument."""
    name, equals, query = argument.partition("=")
    if equals and _COLUMN_NAME.fullmatch(name) and query:
        return name.strip(), query
    return argument, argument


def run(args: argparse.Namespace) -> int:
    args.format = output_format(args.format, args.output)
    columns = dict(column_spec(argument) for argument in args.columns) or None
    # Queries the engine cannot read are refused (in main), as by `query`.
    for query in [args.rows, *(columns or {}).values()]:
        check_query(query)
    shape = table_shape(columns, args.lists, dict(args.types))
    if shape.lists and args.format == "csv":
        raise ValueError("CSV cannot hold the lists --list asks for; write JSON lines, Parquet "
                         "or Arrow (--format or the name of -o)")
    if _should_stream(args.file, args.rows):
        return _with_output(args.output, lambda sink: _stream(args, shape, sink))
    # The text is read and converted to UTF-8 once, here: read_table gets the document.
    document = parse(read_input(args.file, source_errors(args.errors)))
    table = read_table(document, args.rows, columns, decode=args.decode, types=shape.types,
                       lists=shape.lists, errors=args.errors)
    return _with_output(args.output, lambda sink: write_batches(
        table.schema, table.to_batches(max_chunksize=65536), args.format, sink))


def _should_stream(name: str, rows: str) -> bool:
    """Standard input, compressed files and large files are streamed when the
    rows are records of one element name ("//name")."""
    if name == STDIN:
        return tables.is_record_query(rows)
    return tables.worth_streaming(name, rows)


def _with_output(output: str | None, write: Callable[[BinaryIO], None]) -> int:
    if output is None:
        write(sys.stdout.buffer)
        sys.stdout.flush()
        return 0
    with output_file(output) as sink:
        write(sink)
    return 0


def _stream(args: argparse.Namespace, shape: TableShape, sink: BinaryIO) -> None:
    source = sys.stdin.buffer if args.file == STDIN else args.file
    try:
        blocks = TextBlocks(source, errors=source_errors(args.errors))
    except OSError as error:
        raise InputError(f"cannot read {args.file}: {error.strerror or error}") from None
    progress = StreamProgress(blocks.total_bytes)
    reader = batches_of(blocks, args.rows, shape, decode=args.decode, errors=args.errors)
    rows = 0

    def counted(batches: Iterator[pa.RecordBatch]) -> Iterator[pa.RecordBatch]:
        nonlocal rows
        for batch in batches:
            rows += batch.num_rows
            progress.update(blocks.raw_bytes, rows)
            yield batch

    try:
        write_batches(reader.schema, counted(iter(reader)), args.format, sink)
    finally:
        progress.update(blocks.raw_bytes, rows, force=True)
        progress.clear()


def write_batches(schema: pa.Schema, batches: Iterable[pa.RecordBatch], form: str,
                  sink: BinaryIO) -> None:
    if form == "csv":
        import pyarrow.csv

        with pyarrow.csv.CSVWriter(sink, schema) as csv_writer:
            for batch in batches:
                csv_writer.write_batch(batch)
    elif form == "parquet":
        import pyarrow.parquet

        with pyarrow.parquet.ParquetWriter(sink, schema) as parquet_writer:
            for batch in batches:
                parquet_writer.write_batch(batch)
    elif form == "arrow":
        import pyarrow.ipc

        with pyarrow.ipc.new_file(sink, schema) as arrow_writer:
            for batch in batches:
                arrow_writer.write_batch(batch)
    else:
        import json

        for batch in batches:
            lines = (json.dumps(row, ensure_ascii=False, default=_json_value) + "\n"
                     for row in batch.to_pylist())
            sink.write("".join(lines).encode("utf-8"))


def _json_value(value: object) -> str:
    # Dates and times as ISO 8601, decimals and the rest as their text.
    isoformat = getattr(value, "isoformat", None)
    return isoformat() if callable(isoformat) else str(value)
