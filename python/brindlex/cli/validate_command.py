"""`brindlex validate FILE...`: report tag-structure problems of XML files.

Files are checked on every core at once, but reported in the order given.
"""

import argparse
import os
import re
import sys
from collections.abc import Iterator, Sequence
from functools import partial

from _brindlex import validate
from brindlex.cli.inputs import (EXIT_UNREADABLE, STDIN, InputError, add_errors_option,
                                 add_file_argument, display_name, read_input)
from brindlex.cli.progress import ProgressBar

EXIT_CLEAN, EXIT_PROBLEMS = 0, 1


class FileReport:
    """What checking one file found; `error` says why it could not be checked at all."""

    def __init__(self, name: str, problems: list[str], error: str | None = None) -> None:
        self.name = name
        self.problems = problems
        self.error = error


def register(commands: "argparse._SubParsersAction[argparse.ArgumentParser]") -> None:
    parser = commands.add_parser(
        "validate",
        help="check that start and end tags match",
        description="Check each FILE for tags that do not match and print one line per "
        "problem, prefixed with the file name. Exit status: 0 when every file is clean, "
        "1 when a file has problems, 2 when a file cannot be read.",
    )
    add_file_argument(parser, "files", nargs="+")
    add_errors_option(parser)
    parser.set_defaults(run=run)


def run(args: argparse.Namespace) -> int:
    names: list[str] = args.files
    progress = ProgressBar(len(names))
    status = EXIT_CLEAN
    for report in _check_all(names, args.errors):
        progress.clear()
        if report.error is not None:
            print(f"brindlex: {report.error}", file=sys.stderr)
            status = max(status, EXIT_UNREADABLE)
        for problem in report.problems:
            print(f"{display_name(report.name)}: {problem}")
        if report.problems:
            status = max(status, EXIT_PROBLEMS)
        sys.stdout.flush()
        progress.advance()
    progress.clear()
    return status


# The problem reported for a file with no element at all (empty, or blank).
NO_ELEMENT = "No element: the file holds no XML document"

# A start tag: "<" and a name's first byte.
_START_TAG = re.compile(rb"<[A-Za-z_:\x80-\xff]")


def check_file(name: str, xml: bytes | InputError | None = None,
               errors: str = "strict") -> FileReport:
    """Check one file; `xml` is its content when already read (standard input),
    or why it could not be.

    Any bytes can be checked: tag names that are not UTF-8 are shown escaped.
    """
    try:
        if isinstance(xml, InputError):
            raise xml
        text = read_input(name, errors) if xml is None else xml
        problems = validate(text)
    except InputError as error:
        return FileReport(name, [], str(error))
    except MemoryError:
        return FileReport(name, [], f"cannot check {display_name(name)}: out of memory")
    if not problems and _START_TAG.search(text) is None:
        problems = [NO_ELEMENT]
    return FileReport(name, problems)


def _check_all(names: Sequence[str], errors: str) -> Iterator[FileReport]:
    # Standard input can only be read here, in this process; everything else is
    # read by the worker that checks it.
    stdin: bytes | InputError | None = None
    if STDIN in names:
        try:
            stdin = read_input(STDIN, errors)
        except InputError as error:
            stdin = error
    contents = [stdin if name == STDIN else None for name in names]
    check = partial(check_file, errors=errors)
    workers = min(len(names), _usable_cores())
    if workers < 2:
        yield from map(check, names, contents)
        return
    # Loaded here: process pools take a while to import, and one file needs none.
    from concurrent.futures import ProcessPoolExecutor

    # A few files per task keeps the hand-over cost low on long lists of small files.
    chunksize = max(1, len(names) // (workers * 8))
    with ProcessPoolExecutor(max_workers=workers) as pool:
        yield from pool.map(check, names, contents, chunksize=chunksize)


def _usable_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not offered on every platform
        return os.cpu_count() or 1
