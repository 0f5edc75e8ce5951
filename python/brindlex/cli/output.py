"""Where a command writes: standard output, or a file named with -o that
appears only once it is complete. A failed write is an OutputError, one line."""

from __future__ import annotations

import os
import signal
import stat
import sys
import tempfile
from contextlib import contextmanager

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Iterator
    from typing import Any, BinaryIO

STDOUT_NAME = "standard output"


class OutputError(Exception):
    """Output that cannot be written; `name` says where it was going."""

    def __init__(self, name: str, error: OSError) -> None:
        super().__init__(f"cannot write {name}: {error.strerror or error}")
        self.name = name



class CheckedStream:
    """A stream whose failed writes raise OutputError, except a reader going
    away (BrokenPipeError), which the command handles on its own."""

    def __init__(self, stream: Any, name: str) -> None:
        self._stream = stream
        self._name = name

    def write(self, data: Any) -> int:
        try:
            return int(self._stream.write(data))
        except BrokenPipeError:
            raise
        except OSError as error:
            raise OutputError(self._name, error) from None

    def flush(self) -> None:
        try:
            self._stream.flush()
        except BrokenPipeError:
            raise
        except OSError as error:
            raise OutputError(self._name, error) from None

    @property
    def buffer(self) -> "CheckedStream":
        return CheckedStream(self._stream.buffer, self._name)

    def __getattr__(self, name: str) -> Any:
        return getattr(self._stream, name)


@contextmanager
def checked_stdout() -> Iterator[None]:
    """Standard output whose failed writes raise OutputError, for the block."""
    stdout = sys.stdout
    sys.stdout = CheckedStream(stdout, STDOUT_NAME)
    try:
        yield
        sys.stdout.flush()
    finally:
        sys.stdout = stdout


# Temporary files of outputs being written, removed when a SIGTERM ends the
# command (see termination_removes_partial_output).
_PARTIAL_OUTPUTS: set[str] = set()


def _end_by_termination(signum: int, frame: object) -> None:
    # Run by the interpreter between two bytecodes of the main thread, or
    # from a native call's signal check. Nothing is raised, which a library
    # could catch and lose: the files go, then the signal ends the process
    # as it would have without this handler.
    for temporary in list(_PARTIAL_OUTPUTS):
        try:
            os.unlink(temporary)
        except OSError:
            pass
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    os.kill(os.getpid(), signal.SIGTERM)


@contextmanager
def termination_removes_partial_output() -> Iterator[None]:
    """While the block runs, `kill` (SIGTERM) removes the temporary files
    of `output_file` before the process ends. A handler set by the caller is
    left alone, and one can only be set from the main thread."""
    if signal.getsignal(signal.SIGTERM) is not signal.SIG_DFL:
        yield
        return
    try:
        signal.signal(signal.SIGTERM, _end_by_termination)
    except ValueError:
        yield
        return
    try:
        yield
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)


@contextmanager
def output_file(path: str) -> Iterator[BinaryIO]:
    """A binary file to write `path` through. A regular file is written
    beside it under a temporary name and renamed to `path` only when the
    block ends without an exception, so that a failed command leaves no
    partial output; anything else (a device, a pipe) is written directly."""
    try:
        existing: os.stat_result | None = os.stat(path)
    except OSError:
        existing = None
    direct = existing is not None and not stat.S_ISREG(existing.st_mode)
    temporary = None
    try:
        if direct:
            sink = open(path, "wb")
        else:
            handle, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(path)}.",
                                                 suffix=".part",
                                                 dir=os.path.dirname(os.path.abspath(path)))
            _PARTIAL_OUTPUTS.add(temporary)
            sink = os.fdopen(handle, "wb")
        with sink:
            yield CheckedStream(sink, path)  # type: ignore[misc]
        if temporary is not None:
            os.chmod(temporary, stat.S_IMODE(existing.st_mode) if existing else _default_mode())
            os.replace(temporary, path)
    except BaseException as error:
        if temporary is not None:
            try:
                os.unlink(temporary)
            except OSError:
                pass
        if isinstance(error, OSError):
            raise OutputError(path, error) from None
        raise
    finally:
        _PARTIAL_OUTPUTS.discard(temporary)


def _default_mode() -> int:
    # What open() would have given a new file: 0o666 less the umask.
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask
