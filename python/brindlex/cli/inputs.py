"""Reading the files named on the command line; "-" stands for standard input."""

import argparse
import sys
from collections.abc import Sequence

from brindlex.sources import SOURCE_ERRORS, as_utf8

STDIN = "-"

# Exit status for input that cannot be read (missing, a directory, not UTF-8).
EXIT_UNREADABLE = 2


def add_file_argument(parser: argparse.ArgumentParser, dest: str = "file",
                      nargs: str | None = None) -> None:
    parser.add_argument(dest, metavar="FILE", nargs=nargs,
                        help='XML file, or "-" for standard input')


def add_errors_option(parser: argparse.ArgumentParser,
                      choices: Sequence[str] = SOURCE_ERRORS) -> None:
    more = ("; null also makes cells that do not convert to their --type null"
            if "null" in choices else "")
    parser.add_argument("--errors", choices=choices, default="strict",
                        help="bytes that do not transcode from the file's encoding: refused "
                        f"(strict, the default) or replaced by U+FFFD (replace){more}")


class InputError(Exception):
    """A file named on the command line cannot be read."""


def read_input(name: str, errors: str = "strict") -> bytes:
    """The whole content of file `name`, or of standard input for "-", as UTF-8
    bytes: decompressed when compressed, transcoded when in another encoding
    (`errors` as in `brindlex.sources`)."""
    if name == STDIN:
        data = sys.stdin.buffer.read()
    else:
        try:
            with open(name, "rb") as file:
                data = file.read()
        except OSError as error:
            raise InputError(f"cannot read {name}: {error.strerror or error}") from None
    try:
        return as_utf8(data, errors)
    except (OSError, EOFError, UnicodeDecodeError, ValueError) as error:
        # A damaged compressed stream, text that is not in its declared
        # encoding, or an encoding nobody knows.
        raise InputError(f"cannot read {display_name(name)}: {error}") from None


def display_name(name: str) -> str:
    return "<stdin>" if name == STDIN else name


def not_utf8(name: str, error: UnicodeDecodeError) -> str:
    """The message for a file whose names or text cannot be decoded."""
    return f"cannot read {display_name(name)} as UTF-8: {error.reason}"
