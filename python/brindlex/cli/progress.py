"""A one-line progress bar on standard error, drawn only for a person watching."""

from __future__ import annotations

import sys

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import TextIO


class ProgressBar:
    WIDTH = 30

    def __init__(self, total: int, stream: TextIO = sys.stderr) -> None:
        self.total = total
        self.done = 0
        self.stream = stream
        # Redirected to a file or a pipe, a bar would only litter the log.
        self.visible = total > 0 and stream.isatty()

    def advance(self) -> None:
        self.done += 1
        self._draw()

    def clear(self) -> None:
        """Erase the bar, so that other output can take its line."""
        if self.visible:
            self.stream.write("\r\x1b[K")
            self.stream.flush()

    def _draw(self) -> None:
        if not self.visible:
            return
        filled = self.WIDTH * self.done // self.total
        bar = "#" * filled + "-" * (self.WIDTH - filled)
        self.stream.write(f"\r[{bar}] {self.done}/{self.total} files")
        self.stream.flush()
