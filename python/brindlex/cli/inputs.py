"""Reading the files named on the command line; "-" stands for standard input."""

import argparse
import sys
from collections.abc import Sequence

from brindlex.source_faults import TranscodeError
from brindlex.sources import SOURCE_ERRORS, as_utf8, compression_of, decompressing_reader

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any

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


# The input read last, as (name, bytes read, UTF-8 text), so that a byte that
# is not UTF-8 can be found in it when the text fails to decode later.
_last_read: tuple[str, bytes, bytes] | None = None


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
        text = as_utf8(data, errors)
    except (OSError, EOFError, ValueError) as error:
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
    found: tuple[str, int, bool] | None = None
    if _last_read is not None and _last_read[0] == name:
        _, data, text = _last_read
        compressed = compression_of(data[:8]) is not None
        try:
            (text if compressed else data).decode("utf-8")
        except UnicodeDecodeError as whole:
            found = (whole.reason, whole.start, compressed)
    elif name != STDIN:
        # A streamed file was never held whole: it is read again, in pieces.
        found = _first_bad_utf8(name)
    if found is not None:
        reason, offset, compressed = found
        where = f" at byte {offset}" + (" of its decompressed text" if compressed else "")
    return f"cannot read {display_name(name)} as UTF-8: {reason}{where}"


def _first_bad_utf8(name: str) -> tuple[str, int, bool] | None:
    """(reason, offset, whether compressed) of the first byte of file `name`
    (of its decompressed text, when compressed) that is not UTF-8, read in
    pieces; None when there is none or the file cannot be read again."""
    import codecs

    try:
        with open(name, "rb") as file:
            compression = compression_of(file.read(8))
            file.seek(0)
            reader: Any = file if compression is None else decompressing_reader(file, compression)
            decoder = codecs.getincrementaldecoder("utf-8")()
            fed, final = 0, False
            while not final:
                block = reader.read(1 << 20)
                final = not block
                try:
                    decoder.decode(block, final)
                except UnicodeDecodeError as error:
                    held_back = len(error.object) - len(block)
                    return error.reason, fed - held_back + error.start, compression is not None
                fed += len(block)
    except (OSError, ValueError):
        return None
    return None
