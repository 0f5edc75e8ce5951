"""Faults met while reading a source: compressed data that is damaged or ends
early, and text that is not in its encoding.

Each becomes one exception with a one-line message. Readers raise it only
after handing on everything that came before the fault, so that a stream can
keep the complete records read up to there.
"""

from __future__ import annotations

import codecs

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any


class SourceError(ValueError):
    """Compressed input that cannot be read whole: damaged, or cut short."""


class TranscodeError(UnicodeDecodeError):
    """Text that is not in the encoding it was read in. `offset` is where the
    fault starts, in bytes from the start of the (decompressed) input."""

    def __init__(self, encoding: str, data: bytes, start: int, end: int, reason: str,
                 offset: int) -> None:
        super().__init__(encoding, data, start, end, reason)
        self.offset = offset

    # Made again from all its arguments when unpickled (a Dask worker sends
    # its errors back pickled); the default loses the decoding details.
    def __reduce__(self) -> tuple[type[TranscodeError], tuple[str, bytes, int, int, str, int]]:
        return (TranscodeError, (self.encoding, self.object, self.start, self.end, self.reason,
                                 self.offset))

    def __str__(self) -> str:
        return f"the input is not valid {self.encoding}: {self.reason} at byte {self.offset}"


def _decoder_faults() -> tuple[type[BaseException], ...]:
    # The codecs load on first use, not with every command.
    import gzip
    import lzma
    import zlib

    faults: tuple[type[BaseException], ...] = (EOFError, zlib.error, lzma.LZMAError,
                                               gzip.BadGzipFile)
    try:
        import zstandard  # type: ignore[import-not-found, unused-ignore]
    except ImportError:
        return faults
    return faults + (zstandard.ZstdError,)


def _is_decoder_fault(error: BaseException) -> bool:
    # bz2 reports damaged data as an OSError without an errno; a failing
    # disk or pipe always has one.
    return isinstance(error, _decoder_faults()) or (
        isinstance(error, OSError) and error.errno is None)


class CheckedReader:
    """A decompressing reader whose faults are SourceErrors naming the codec."""

    def __init__(self, reader: Any, compression: str) -> None:
        self._reader = reader
        self._compression = compression

    def read(self, size: int = -1) -> bytes:
        """Up to `size` bytes (all, when negative). A positive size reads
        what one step of decompression gives, maybe less: a fault raised
        inside a longer read would lose what that read had decompressed."""
        try:
            if size >= 0 and hasattr(self._reader, "read1"):
                return bytes(self._reader.read1(size))
            return bytes(self._reader.read(size))
        except Exception as error:
            if not _is_decoder_fault(error):
                raise
            what = "ends early" if isinstance(error, EOFError) else "is damaged"
            raise SourceError(f"the {self._compression} input {what}: {error}") from None

    def readable(self) -> bool:
        return True

    def close(self) -> None:
        self._reader.close()

    def __enter__(self) -> CheckedReader:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()


def transcoding_fault(error: UnicodeDecodeError, piece: bytes, fed: int) -> TranscodeError:
    """`error`, raised decoding `piece` after `fed` bytes of input, with the
    offset of the fault in the whole input. An incremental decoder decodes
    the bytes it held back from the last piece together with this one."""
    held_back = len(error.object) - len(piece)
    return TranscodeError(error.encoding, error.object, error.start, error.end, error.reason,
                          fed - held_back + error.start)


def text_before_fault(error: UnicodeDecodeError, encoding: str) -> str:
    """What decodes before the fault in the text `error` was raised for."""
    return codecs.decode(bytes(error.object[:error.start]), encoding)
