"""Where a command writes: standard output, or a file named with -o that
appears only once it is complete. A failed write is an OutputError, one line."""

from __future__ import annotations

import errno
import os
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


@contextmanager
def output_file(path: str) -> Iterator[BinaryIO]:
    """A binary file to write `path` through. A regular file is written
    beside it as a file with no name, linked in as `path` only when the block
    ends without an exception, so that a failed command, or one killed by any
    signal, leaves no partial output; where the file system has no unnamed
    files, a temporary name stands in (then a SIGKILL can leave it behind).
    Anything else (a device, a pipe) is written directly."""
    try:
        existing: os.stat_result | None = os.stat(path)
    except OSError:
        existing = None
    direct = existing is not None and not stat.S_ISREG(existing.st_mode)
    directory = os.path.dirname(os.path.abspath(path))
    unnamed = temporary = None
    try:
        if direct:
            sink = open(path, "wb")
        else:
            unnamed = _unnamed_file(directory)
            if unnamed is None:
                unnamed_handle, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(path)}.",
                                                             suffix=".part", dir=directory)
                sink = os.fdopen(unnamed_handle, "wb")
            else:
                sink = os.fdopen(unnamed, "wb")
        with sink:
            yield CheckedStream(sink, path)  # type: ignore[misc]
            sink.flush()
            mode = stat.S_IMODE(existing.st_mode) if existing else _default_mode()
            if unnamed is not None:
                os.fchmod(unnamed, mode)
                temporary = _link_beside(unnamed, path, directory)
        if temporary is not None:
            if unnamed is None:
                os.chmod(temporary, mode)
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


def _unnamed_file(directory: str) -> int | None:
    """A descriptor of a new file with no name in `directory` (Linux's
    O_TMPFILE), or None where the system or the file system makes none."""
    flag = getattr(os, "O_TMPFILE", None)
    # It is given its name through /proc (see _link_beside).
    if flag is None or not os.path.isdir("/proc/self/fd"):
        return None
    try:
        return os.open(directory, flag | os.O_WRONLY, 0o600)
    except OSError as error:
        if error.errno in (errno.EOPNOTSUPP, errno.EISDIR, errno.EINVAL):
            return None
        raise


def _link_beside(unnamed: int, path: str, directory: str) -> str:
    """Gives the unnamed file a temporary name beside `path`, for a rename
    over it (a link cannot replace a file). Returns that name."""
    # The descriptor is named relative to /proc/self/fd: with a directory
    # descriptor os.link calls linkat and follows the link to the file
    # (without one it links the /proc entry itself, which fails).
    descriptors = os.open("/proc/self/fd", os.O_RDONLY | os.O_DIRECTORY)
    try:
        while True:
            temporary = os.path.join(directory,
                                     f".{os.path.basename(path)}.{os.urandom(6).hex()}.part")
            try:
                os.link(str(unnamed), temporary, src_dir_fd=descriptors, follow_symlinks=True)
                return temporary
            except FileExistsError:
                continue
    finally:
        os.close(descriptors)


def _default_mode() -> int:
    # What open() would have given a new file: 0o666 less the umask.
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask
