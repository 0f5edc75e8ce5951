"""Entry point of the `brindlex` command: parses arguments and runs one command.

Every failure ends as one line on standard error and an exit status, never a
traceback: 1 for problems found in the input, 2 for input that cannot be read,
output that cannot be written, lack of memory and bad usage (argparse's own
status for the latter).
"""

import argparse
import os
import sys
from collections.abc import Sequence

from brindlex._version import __version__
from brindlex.cli import (
    format_command,
    query_command,
    stats_command,
    table_command,
    validate_command,
)
from brindlex.cli.inputs import EXIT_UNREADABLE, InputError, display_name, not_utf8
from brindlex.cli.output import (
    STDOUT_NAME,
    OutputError,
    checked_stdout,
    termination_removes_partial_output,
)
from brindlex.query_check import QuerySyntaxError
from brindlex.source_faults import SourceError

# Exit status for a query that cannot be read completely: bad usage.
EXIT_BAD_QUERY = 2


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="brindlex",
        description="Query, check, format, measure and tabulate XML files. "
        'A FILE of "-" reads standard input.',
    )
    parser.add_argument("--version", action="version", version=f"brindlex {__version__}")
    commands = parser.add_subparsers(title="commands", metavar="COMMAND", required=True)
    for command in (query_command, validate_command, format_command, stats_command, table_command):
        command.register(commands)
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    args = build_parser().parse_args(argv)
    try:
        with termination_removes_partial_output(), checked_stdout():
            status: int = args.run(args)
    except InputError as error:
        return _fail(str(error), EXIT_UNREADABLE)
    except OutputError as error:
        if error.name == STDOUT_NAME:
            _discard_stdout()
        return _fail(str(error), EXIT_UNREADABLE)
    except QuerySyntaxError as error:
        return _fail(f"{error.reason} at position {error.position} of the query "
                     f"{error.query!r}", EXIT_BAD_QUERY)
    except UnicodeDecodeError as error:
        return _fail(not_utf8(args.file, error), EXIT_UNREADABLE)
    except SourceError as error:
        # Met while streaming, after the rows before the fault were written.
        return _fail(f"cannot read {display_name(args.file)}: {error}", EXIT_UNREADABLE)
    except MemoryError:
        # The binding library's message for it is "std::bad_alloc".
        return _fail("out of memory", EXIT_UNREADABLE)
    except ValueError as error:
        # A document over the parser's 4 GiB limit, damaged compressed data,
        # or input that ends inside an element.
        return _fail(str(error), EXIT_UNREADABLE)
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # The reader went away (as with `| head`); say nothing more.
        _discard_stdout()
        return 1
    return status


def _discard_stdout() -> None:
    # Output still buffered would fail again when Python flushes standard
    # output at exit, with a complaint of its own.
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def _fail(message: str, status: int) -> int:
    print(f"brindlex: {message}", file=sys.stderr)
    return status
