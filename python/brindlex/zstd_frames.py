"""zstd input read frame by frame, so that a frame cut off is noticed: the
zstandard package's stream reader takes such a cut for the end of the data."""

from __future__ import annotations


# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any


class ZstdFrames:
    """zstd frames one after another, decompressed. Input that ends inside a
    frame raises EOFError, and damaged input zstandard's error, once
    everything decompressed before the fault has been read."""

    # Compressed bytes taken at a time: what one piece expands to is held
    # until read.
    PIECE = 1 << 14

    def __init__(self, raw: Any) -> None:
        import zstandard

        self._raw = raw
        self._new_frame = zstandard.ZstdDecompressor().decompressobj
        self._frame = self._new_frame()
        self._inside_frame = False
        self._out = bytearray()
        self._at_end = False
        self._fault: Exception | None = None

    def read(self, size: int = -1) -> bytes:
        while not self._at_end and (size < 0 or len(self._out) < size):
            try:
                self._decompress_piece()
            except Exception as error:
                self._fault, self._at_end = error, True
        if size < 0 or size >= len(self._out):
            data = bytes(self._out)
            self._out.clear()
        else:
            data = bytes(self._out[:size])
            del self._out[:size]
        # A read of everything fails whole; a bounded one first gives what
        # came before the fault.
        if self._fault is not None and (size < 0 or not data):
            raise self._fault
        return data

    def _decompress_piece(self) -> None:
        piece = self._raw.read(self.PIECE)
        if not piece:
            self._at_end = True
            if self._inside_frame:
                raise EOFError("the input ends inside a frame")
            return
        while piece:
            self._out += self._frame.decompress(piece)
            self._inside_frame = True
            if not self._frame.eof:
                return
            piece = self._frame.unused_data
            self._frame = self._new_frame()
            self._inside_frame = False

    def readable(self) -> bool:
        return True

    def close(self) -> None:
        pass
