"""Entry point of the `brindlex` command: parses arguments and runs one command.

Every failure ends as one line on standard error and an exit status, never a
traceback: 1 for problems found in the input, 2 for unreadable files and bad
usage (argparse's own status for the latter).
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
from brindlex.cli.inputs import EXIT_UNREADABLE, InputError, not_utf8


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
        status: int = args.run(args)
    except InputError as error:
        return _fail(str(error), EXIT_UNREADABLE)
    except UnicodeDecodeError as error:
        return _fail(not_utf8(args.file, error), EXIT_UNREADABLE)
    except (ValueError, MemoryError) as error:
        # What the parser raises for a document over its 4 GiB limit, or one
        # that does not fit in memory.
        return _fail(str(error) or "out of memory", EXIT_UNREADABLE)
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # The reader went away (as with `| head`); say nothing more, and keep
        # Python from complaining when it flushes standard output at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return status


def _fail(message: str, status: int) -> int:
    print(f"brindlex: {message}", file=sys.stderr)
    return status
