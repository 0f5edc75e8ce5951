"""The one conversion of XML text to UTF-8, for whole documents and streams.

Every reader in the package converts through `utf8_pieces`: the byte order
mark goes, and the XML declaration of converted text names UTF-8, so text
converted once reads the same when it is read again.
"""

from __future__ import annotations

import codecs
import itertools
import re
from collections.abc import Iterable, Iterator

from brindlex.source_faults import TranscodeError, text_before_fault, transcoding_fault

# The declaration's encoding value, in text already decoded.
_DECLARED_VALUE = re.compile(
    r"^(<\?xml[ \t\r\n][^>]*?encoding[ \t\r\n]*=[ \t\r\n]*)([\"'])[^\"']*\2")

# Decoded text held back until it shows the whole declaration, if any.
_DECLARATION_CHARS = 1024


def utf8_pieces(pieces: Iterable[bytes], encoding: str | None,
                errors: str = "strict") -> Iterator[bytes]:
    """The text of `pieces`, one document in `encoding` (None: UTF-8), as
    UTF-8, piece by piece. Text that is not in `encoding` raises
    TranscodeError, after the text before the fault has been given, under
    `errors="strict"`; under "replace" U+FFFD stands in its place. UTF-8 text
    is passed on unchecked under "strict" (its bytes are checked where they
    are read) and through its decoder under "replace"."""
    if encoding is None and errors != "strict":
        encoding = "utf-8"
    if encoding is None:
        first = True
        for piece in pieces:
            if first:
                piece, first = _without_mark(piece), False
            if piece:
                yield piece
        return
    decoder = codecs.getincrementaldecoder(encoding)(errors)
    fed = 0
    head: str | None = ""  # decoded text held until the declaration shows whole
    for piece, final in itertools.chain(((piece, False) for piece in pieces), [(b"", True)]):
        fault: TranscodeError | None = None
        try:
            text = decoder.decode(piece, final)
        except UnicodeDecodeError as error:
            text = text_before_fault(error, encoding)
            fault = transcoding_fault(error, piece, fed)
        fed += len(piece)
        if head is not None:
            head += text
            if not final and fault is None and ">" not in head and len(head) < _DECLARATION_CHARS:
                continue
            text, head = _declaring_utf8(head.removeprefix("\ufeff")), None
        if text:
            yield text.encode("utf-8")
        if fault is not None:
            raise fault


def _without_mark(data: bytes) -> bytes:
    return data[3:] if data.startswith(codecs.BOM_UTF8) else data


def _declaring_utf8(text: str) -> str:
    return _DECLARED_VALUE.sub(r"\1\2UTF-8\2", text, count=1)


def to_utf8(data: bytes, encoding: str | None, errors: str = "strict") -> bytes:
    """`data`, a whole document in `encoding` (None: UTF-8), as UTF-8;
    `errors` as for `utf8_pieces`."""
    if encoding is None:
        data = _without_mark(data)
        if errors == "strict" or data.isascii():
            return data
        try:
            data.decode("utf-8")
            return data
        except UnicodeDecodeError:
            pass
    return b"".join(utf8_pieces([data], encoding, errors))
