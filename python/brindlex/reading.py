"""The one source rule every entry point follows.

A source is a path (`str` or `os.PathLike`), the XML itself as `bytes` (or a
bytearray or memoryview), or a binary file object. Whatever it is, compressed
input is recognised by its magic bytes and the encoding by a byte order mark
or the XML declaration (`brindlex.sources`); `errors` says what becomes of
bytes that do not transcode. A `str` is always a path: XML text held in a
`str` is parsed with `brindlex.parse`.
"""

from __future__ import annotations

import os

from _brindlex import Document, parse
from _brindlex import parse_file as parse_utf8_file
from brindlex.sources import SOURCE_ERRORS, as_utf8, compression_of, read_path_utf8

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Sequence
    from typing import IO, Any, Union

    Source = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]", "os.PathLike[bytes]",
                   IO[bytes]]


def check_errors(errors: object, allowed: Sequence[str] = SOURCE_ERRORS) -> str:
    """`errors` when it is one of `allowed`; ValueError otherwise."""
    if not isinstance(errors, str) or errors not in allowed:
        choices = ", ".join(repr(choice) for choice in allowed)
        raise ValueError(f"errors must be one of {choices}, not {errors!r}")
    return errors


def parse_file(source: Source, *, errors: str = "strict") -> Document:
    """Parse the XML of `source` into a Document.

    `source` is a path (`str` or `os.PathLike`), the XML as bytes, or a binary
    file object. Compressed input (gzip, bzip2, xz, and zstd with the
    `zstandard` package) is recognised by its first bytes, and text in another
    encoding than UTF-8 (a UTF-16 or UTF-32 byte order mark, or an encoding
    named by the XML declaration) is transcoded to UTF-8 first. `errors` is
    what becomes of bytes that do not transcode: "strict" raises
    UnicodeDecodeError (for UTF-8 text, when the bytes are read through the
    document), "replace" puts U+FFFD in their place. A file that cannot be
    opened raises OSError (FileNotFoundError, IsADirectoryError, ...).

    The Document is the one `brindlex.parse` makes; text and names read back
    as written.
    """
    check_errors(errors)
    if isinstance(source, Document):
        raise TypeError("parse_file needs a path, bytes or a binary file object, not a "
                        "Document")
    return document_of(source, errors)


def document_of(source: Document | Source, errors: str = "strict") -> Document:
    """`source` parsed, or `source` itself when it is a Document already."""
    if isinstance(source, Document):
        return source
    return parse_utf8_input(utf8_input(source, errors))


def utf8_input(source: Source, errors: str = "strict") -> bytes | str:
    """The UTF-8 text of `source` (decompressed and transcoded), or the path of
    a file that holds plain UTF-8 already, for the native reader to read."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return as_utf8(bytes(source), errors)
    if isinstance(source, (str, os.PathLike)):
        path = os.fsdecode(os.fspath(source))
        converted = read_path_utf8(path, errors)
        return path if converted is None else converted
    read = getattr(source, "read", None)
    if callable(read):
        return as_utf8(read_binary(source), errors)
    raise TypeError("source must be a path, bytes or a binary file object, not "
                    f"{type(source).__name__}")


def parse_utf8_input(text: bytes | str) -> Document:
    """The Document of what `utf8_input` gave."""
    return parse_utf8_file(text) if isinstance(text, str) else parse(text)


def read_binary(file: IO[bytes]) -> bytes:
    """All that is left in binary file object `file`."""
    data = file.read()
    if not isinstance(data, (bytes, bytearray)):
        raise TypeError(f"a binary file object is needed; this one reads {type(data).__name__}")
    return bytes(data)


def is_compressed(source: Any) -> bool:
    """Whether `source`'s first bytes show compression. A file object is
    looked at without being consumed: through `peek`, or by reading and
    seeking back; one that allows neither counts as not compressed."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return compression_of(bytes(source[:8])) is not None
    if isinstance(source, (str, os.PathLike)):
        try:
            with open(os.fspath(source), "rb") as file:
                return compression_of(file.read(8)) is not None
        except OSError:
            return False  # reported by the reader that follows
    peek = getattr(source, "peek", None)
    if callable(peek):
        head = peek(8)
        return isinstance(head, bytes) and compression_of(head[:8]) is not None
    seekable = getattr(source, "seekable", None)
    if callable(seekable) and seekable():
        position = source.tell()
        head = source.read(8)
        source.seek(position)
        return isinstance(head, bytes) and compression_of(head) is not None
    return False
