"""Shared fixtures: the three accepted kinds of XML input, files on disk, and
code run in a child interpreter."""
import itertools
import json
import subprocess
import sys
import textwrap

import pytest

INPUT_KINDS = {
    "str": lambda text: text,
    "bytes": lambda text: text.encode("utf-8"),
    "bytearray": lambda text: bytearray(text.encode("utf-8")),
}


@pytest.fixture(params=list(INPUT_KINDS), ids=list(INPUT_KINDS))
def as_input(request):
    """Converts XML text to one of the accepted input kinds (str, bytes, bytearray)."""
    return INPUT_KINDS[request.param]


@pytest.fixture
def xml_file(tmp_path):
    """Writes text (str as UTF-8, or raw bytes) to a fresh file; returns its path."""
    counter = itertools.count()

    def write(content, name=None):
        path = tmp_path / (name or f"doc{next(counter)}.xml")
        path.write_bytes(content.encode("utf-8") if isinstance(content, str) else content)
        return str(path)

    return write


@pytest.fixture
def run_child():
    """Runs code in a fresh interpreter, so that a crash fails one test instead
    of the whole run. The code prints one JSON value as its last line, which is
    returned; a non-zero exit (exception, crash, signal) fails with its stderr."""

    def run(code, timeout=120):
        child = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)],
            capture_output=True,
            text=True,
            timeout=timeout,
        )
        assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-3000:]}"
        return json.loads(child.stdout.strip().splitlines()[-1])

    return run
