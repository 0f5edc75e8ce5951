"""A one-line progress bar for a stream: bytes read of the total, rows written, MB/s."""

from __future__ import annotations

import sys
import time

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import TextIO


class StreamProgress:
    # Redraw at most this often, so that drawing costs nothing next to reading.
    INTERVAL = 0.2
    WIDTH = 24

    def __init__(self, total_bytes: int | None, stream: TextIO = sys.stderr) -> None:
        self.total_bytes = total_bytes
        self.stream = stream
        self.visible = stream.isatty()
        self.started = time.monotonic()
        self._last_draw = 0.0

    def update(self, bytes_read: int, rows: int, force: bool = False) -> None:
        if not self.visible:
            return
        now = time.monotonic()
        if not force and now - self._last_draw < self.INTERVAL:
            return
        self._last_draw = now
        rate = bytes_read / 1e6 / max(now - self.started, 1e-9)
        if self.total_bytes:
            filled = min(self.WIDTH, self.WIDTH * bytes_read // self.total_bytes)
            shown = (f"[{'#' * filled}{'-' * (self.WIDTH - filled)}] "
                     f"{bytes_read / 1e6:,.1f}/{self.total_bytes / 1e6:,.1f} MB")
        else:
            shown = f"{bytes_read / 1e6:,.1f} MB"
        self.stream.write(f"\r\x1b[K{shown}, {rows:,} rows, {rate:,.0f} MB/s")
        self.stream.flush()

    def clear(self) -> None:
        if self.visible:
            self.stream.write("\r\x1b[K")
            self.stream.flush()
