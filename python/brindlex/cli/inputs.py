"""Reading the files named on the command line; "-" stands for standard input."""

import argparse
import sys

from brindlex.source_faults import TranscodeError
from brindlex.sources import as_utf8, compression_of

STDIN = "-"

# Exit status for input that cannot be read (missing, a directory, not UTF-8).
EXIT_UNREADABLE = 2


def add_file_argument(parser: argparse.ArgumentParser, dest: str = "file",
                      nargs: str | None = None) -> None:
    parser.add_argument(dest, metavar="FILE", nargs=nargs,
                        help='XML file, or "-" for standard input')


class InputError(Exception):
    """A file named on the command line cannot be read."""


# The input read last, as (name, bytes read, UTF-8 text), so that a byte that
# is not UTF-8 can be found in it when the text fails to decode later.
_last_read: tuple[str, bytes, bytes] | None = None


def read_input(name: str) -> bytes:
    """The whole content of file `name`, or of standard input for "-", as UTF-8
    bytes: decompressed when compressed, transcoded when in another encoding."""
    if name == STDIN:
        data = sys.stdin.buffer.read()
    else:
        try:
            with open(name, "rb") as file:
                data = file.read()
        except OSError as error:
            raise InputError(f"cannot read {name}: {error.strerror or error}") from None
    try:
        text = as_utf8(data)
    except (OSError, ValueError) as error:
        # A damaged compressed stream, text that is not in its declared
        # encoding, or an encoding nobody knows.
        raise InputError(f"cannot read {display_name(name)}: {error}") from None
    global _last_read
    _last_read = (name, data, text)
    return text


def display_name(name: str) -> str:
    return "<stdin>" if name == STDIN else name


def not_utf8(name: str, error: UnicodeDecodeError) -> str:
    """The message for a file whose names or text cannot be decoded: where
    the first byte that is not UTF-8 lies in the file (in its decompressed
    text, for a compressed file), when it was read whole."""
    if isinstance(error, TranscodeError):
        return f"cannot read {display_name(name)}: {error}"
    reason, where = error.reason, ""
    if _last_read is not None and _last_read[0] == name:
        _, data, text = _last_read
        compressed = compression_of(data[:8]) is not None
        try:
            (text if compressed else data).decode("utf-8")
        except UnicodeDecodeError as whole:
            reason = whole.reason
            where = f" at byte {whole.start}" + (" of its decompressed text" if compressed else "")
    return f"cannot read {display_name(name)} as UTF-8: {reason}{where}"
