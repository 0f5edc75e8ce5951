"""Shared fixtures: the three accepted kinds of XML input, and files on disk."""
import itertools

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
