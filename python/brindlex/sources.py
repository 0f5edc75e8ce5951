"""XML input as UTF-8 bytes, whatever it was stored as.

Compressed input is recognised by its magic bytes, not its name: gzip, bzip2
and xz through the standard library, zstd through the `zstandard` package when
it is installed. Text that starts with a UTF-16 or UTF-32 byte order mark, or
whose XML declaration names another encoding than UTF-8, is transcoded to UTF-8
with Python's codecs; an encoding Python does not know is a ValueError.

`errors` is what becomes of bytes that do not transcode: "strict" raises
UnicodeDecodeError, "replace" puts U+FFFD in their place. Text that is UTF-8
already is passed on unchecked under "strict" (its bytes are checked where they
are read) and repaired under "replace".
"""

from __future__ import annotations

import codecs
import io
import re

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any

from brindlex.source_faults import CheckedReader
from brindlex.transcode import to_utf8
from brindlex.zstd_frames import ZstdFrames

# Enough of a file to hold its magic bytes, byte order mark and declaration.
HEAD_BYTES = 1024

_DECLARED_ENCODING = re.compile(
    rb"^<\?xml[ \t\r\n][^>]*?encoding[ \t\r\n]*=[ \t\r\n]*(?:\"([^\"]*)\"|'([^']*)')")

# Byte order marks, longest first (the UTF-32 LE mark begins with UTF-16 LE's).
_BYTE_ORDER_MARKS = [
    (codecs.BOM_UTF32_LE, "utf-32-le"),
    (codecs.BOM_UTF32_BE, "utf-32-be"),
    (codecs.BOM_UTF8, "utf-8"),
    (codecs.BOM_UTF16_LE, "utf-16-le"),
    (codecs.BOM_UTF16_BE, "utf-16-be"),
]

# A document without a mark that starts "<?" in a wider encoding.
_WIDE_STARTS = [
    (b"<\0\0\0?\0\0\0", "utf-32-le"),
    (b"\0\0\0<\0\0\0?", "utf-32-be"),
    (b"<\0?\0", "utf-16-le"),
    (b"\0<\0?", "utf-16-be"),
]

_UTF8_NAMES = {"utf-8", "utf8", "us-ascii", "ascii"}


def compression_of(head: bytes) -> str | None:
    """The compression `head`'s magic bytes show: "gzip", "bz2", "xz", "zstd" or None."""
    if head.startswith(b"\x1f\x8b"):
        return "gzip"
    if head.startswith(b"BZh"):
        return "bz2"
    if head.startswith(b"\xfd7zXZ\x00"):
        return "xz"
    if head.startswith(b"\x28\xb5\x2f\xfd"):
        return "zstd"
    return None


def decompressing_reader(reader: Any, compression: str) -> Any:
    """A binary reader giving `reader`'s bytes decompressed by `compression`
    (a name from `compression_of`); every stream or frame of a concatenated
    file is read. Data that is damaged or ends early raises SourceError,
    after everything before the fault has been read."""
    # The codecs load on first use, not with every command.
    if compression == "gzip":
        import gzip

        return CheckedReader(gzip.GzipFile(fileobj=reader, mode="rb"), compression)
    if compression == "bz2":
        import bz2

        return CheckedReader(bz2.BZ2File(reader, mode="rb"), compression)
    if compression == "xz":
        import lzma

        return CheckedReader(lzma.LZMAFile(reader, mode="rb"), compression)
    try:
        import zstandard  # type: ignore[import-not-found, unused-ignore]  # noqa: F401
    except ImportError:
        raise ValueError("the input is zstd-compressed; reading it needs the zstandard "
                         "package (pip install zstandard)") from None
    return CheckedReader(ZstdFrames(reader), compression)


def decompress(data: bytes, compression: str) -> bytes:
    """`data` decompressed; every stream or frame of a concatenated file is read."""
    with decompressing_reader(io.BytesIO(data), compression) as reader:
        return bytes(reader.read())


def encoding_of(head: bytes) -> str | None:
    """The encoding `head` shows, normalised by Python's codecs; None for UTF-8.

    Raises ValueError for a declared encoding Python does not know.
    """
    for mark, name in _BYTE_ORDER_MARKS:
        if head.startswith(mark):
            return None if name == "utf-8" else name
    for start, name in _WIDE_STARTS:
        if head.startswith(start):
            return name
    match = _DECLARED_ENCODING.match(head)
    if match is None:
        return None
    declared = (match.group(1) or match.group(2) or b"").decode("ascii", "replace").strip()
    try:
        name = codecs.lookup(declared).name
    except LookupError:
        raise ValueError(f"unknown encoding declared in the XML declaration: {declared!r}") from None
    if name in _UTF8_NAMES:
        return None
    # A declaration that names UTF-16 in a document that has no mark and
    # starts "<?xml" in single bytes is read as what its bytes show.
    if name.startswith(("utf-16", "utf-32")):
        return None
    return name


# The values of `errors`: what becomes of bytes that do not transcode.
SOURCE_ERRORS = ("strict", "replace")


def as_utf8(data: bytes, errors: str = "strict") -> bytes:
    """XML input held in `data`, decompressed and transcoded to UTF-8."""
    compression = compression_of(data[:8])
    if compression is not None:
        data = decompress(data, compression)
    return to_utf8(data, encoding_of(data[:HEAD_BYTES]), errors)


def read_path_utf8(path: str, errors: str = "strict") -> bytes | None:
    """The content of file `path` as UTF-8, or None when it is plain UTF-8 already
    and `errors` is "strict" (so that the caller may hand the path to the native
    reader)."""
    with open(path, "rb") as file:
        head = file.read(HEAD_BYTES)
        if errors == "strict" and compression_of(head) is None and encoding_of(head) is None:
            return None
        file.seek(0)
        return as_utf8(file.read(), errors)
