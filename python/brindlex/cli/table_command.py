"""`brindlex table FILE --rows QUERY`: write the rows a query selects as a table."""

import argparse
import json
import re
import sys
from typing import BinaryIO

import pyarrow as pa

from brindlex.cli.inputs import InputError, add_file_argument, read_input
from brindlex.tables import read_table

FORMATS = ("csv", "parquet", "jsonl")

# NAME in NAME=QUERY: anything a predicate or path would not start with, so
# that "item[@a='1']" on its own stays one query.
_COLUMN_NAME = re.compile(r"[^=\[\]@/()'\"*|]+")


def register(commands: "argparse._SubParsersAction[argparse.ArgumentParser]") -> None:
    parser = commands.add_parser(
        "table",
        help="write the rows a query selects as CSV, Parquet or JSON lines",
        description="Select rows from FILE with an XPath query and write them as a table: "
        "by default a column per attribute and per child element of the rows, or the "
        "columns given with --column. Values are written as they stand in the file, "
        "references undecoded, unless --decode is given.",
    )
    add_file_argument(parser)
    parser.add_argument("--rows", required=True, metavar="QUERY",
                        help="the query selecting the rows, e.g. //item")
    parser.add_argument("--column", action="append", default=[], metavar="NAME=QUERY",
                        dest="columns",
                        help="a column: its name and a query relative to each row, e.g. "
                        "id=@id; a QUERY alone names the column after itself; repeat for "
                        "more columns")
    parser.add_argument("--format", choices=FORMATS, default="csv",
                        help="output format (default: csv)")
    parser.add_argument("-o", "--output", metavar="OUT",
                        help="write to OUT instead of standard output")
    parser.add_argument("--decode", action="store_true",
                        help="decode references and normalise line ends in values")
    parser.set_defaults(run=run)


def column_spec(argument: str) -> tuple[str, str]:
    """(name, query) of one --column argument."""
    name, equals, query = argument.partition("=")
    if equals and _COLUMN_NAME.fullmatch(name) and query:
        return name.strip(), query
    return argument, argument


def run(args: argparse.Namespace) -> int:
    columns = dict(column_spec(argument) for argument in args.columns) or None
    table = read_table(read_input(args.file), args.rows, columns, decode=args.decode)
    if args.output is None:
        write_table(table, args.format, sys.stdout.buffer)
        sys.stdout.flush()
        return 0
    try:
        with open(args.output, "wb") as sink:
            write_table(table, args.format, sink)
    except OSError as error:
        raise InputError(f"cannot write {args.output}: {error.strerror or error}") from None
    return 0


def write_table(table: pa.Table, form: str, sink: BinaryIO) -> None:
    if form == "csv":
        import pyarrow.csv

        pyarrow.csv.write_csv(table, sink)
    elif form == "parquet":
        import pyarrow.parquet

        pyarrow.parquet.write_table(table, sink)
    else:
        for batch in table.to_batches(max_chunksize=65536):
            lines = (json.dumps(row, ensure_ascii=False) + "\n" for row in batch.to_pylist())
            sink.write("".join(lines).encode("utf-8"))
