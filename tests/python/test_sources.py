"""Input in any declared encoding and in compressed form, through the table
functions and the command line."""
import bz2
import gzip
import io
import lzma
import subprocess
import sys

import pytest
import zstandard

import brindlex
from brindlex.source_faults import SourceError
from brindlex.sources import as_utf8

ROWS = '<r><i n="Łódź">café ½</i><i n="Zürich">naïve</i></r>'
EXPECTED = {"n": ["Łódź", "Zürich"], "i": ["café ½", "naïve"]}

COMPRESSORS = {
    "gzip": gzip.compress,
    "bz2": bz2.compress,
    "xz": lzma.compress,
    "zstd": lambda data: zstandard.ZstdCompressor().compress(data),
    # Two members or frames one after the other read as one stream.
    "gzip twice": lambda data: gzip.compress(data[:10]) + gzip.compress(data[10:]),
    "zstd twice": lambda data: (zstandard.ZstdCompressor().compress(data[:10])
                                + zstandard.ZstdCompressor().compress(data[10:])),
}

ENCODED = {
    "utf-8 with mark": b"\xef\xbb\xbf" + ROWS.encode("utf-8"),
    "utf-16 le with mark": ROWS.encode("utf-16"),  # the platform's order, with its mark
    "utf-16 be with mark": b"\xfe\xff" + ROWS.encode("utf-16-be"),
    "utf-32 with mark": ROWS.encode("utf-32"),
    "utf-16 le declared, no mark": ('<?xml version="1.0" encoding="UTF-16"?>' + ROWS).encode("utf-16-le"),
    "latin-1 declared": ROWS.replace("Łódź", "Lodz").replace(" ½", "").join(
        ["<?xml version='1.0' encoding='ISO-8859-1'?>\n", ""]).encode("latin-1"),
    "cp1252 declared": ('<?xml version="1.0" encoding="windows-1252" standalone="yes"?>'
                        + ROWS.replace("Łódź", "€uro").replace(" ½", "")).encode("cp1252"),
}
EXPECTED_ENCODED = {
    "latin-1 declared": {"n": ["Lodz", "Zürich"], "i": ["café", "naïve"]},
    "cp1252 declared": {"n": ["€uro", "Zürich"], "i": ["café", "naïve"]},
}


@pytest.mark.parametrize("compressor", COMPRESSORS.values(), ids=COMPRESSORS.keys())
def test_compressed_input_is_recognised_by_its_bytes(tmp_path, compressor):
    data = compressor(ROWS.encode("utf-8"))
    path = tmp_path / "rows.xml"  # the name says nothing of the compression
    path.write_bytes(data)
    for source in (path, str(path), data, io.BytesIO(data)):
        assert brindlex.read_table(source, "i").to_pydict() == EXPECTED


@pytest.mark.parametrize("name", ENCODED.keys())
def test_declared_encodings_are_transcoded(tmp_path, name):
    data = ENCODED[name]
    expected = EXPECTED_ENCODED.get(name, EXPECTED)
    path = tmp_path / "rows.xml"
    path.write_bytes(gzip.compress(data))
    for source in (data, io.BytesIO(data), path):
        assert brindlex.read_table(source, "i").to_pydict() == expected


@pytest.mark.parametrize(
    "data",
    [b"<r>plain</r>", b"<?xml version='1.0' encoding='utf-8'?><r/>", b"<?xml version='1.0'?><r/>",
     # A mark-less document that names UTF-16 but is written in single bytes.
     b"<?xml version='1.0' encoding='UTF-16'?><r/>"],
)
def test_utf8_input_passes_through_unchanged(data):
    assert as_utf8(data) is data


def test_an_unknown_encoding_is_an_error_not_garbage():
    with pytest.raises(ValueError, match="unknown encoding declared in the XML declaration: 'klingon-8'"):
        brindlex.read_table(b"<?xml version='1.0' encoding='klingon-8'?><r/>", "r")


def test_damaged_compressed_input_raises():
    data = gzip.compress(ROWS.encode())[:-12]
    with pytest.raises(SourceError, match="the gzip input ends early"):
        brindlex.read_table(data, "i")


def run_cli(*args, cwd):
    return subprocess.run([sys.executable, "-m", "brindlex", *map(str, args)],
                          capture_output=True, cwd=cwd, timeout=120)


@pytest.mark.parametrize("command, expected", [
    (["query", "f.xml", "//i", "--count"], "2\n"),
    (["stats", "f.xml"], "elements:       3\n"),
    (["table", "f.xml", "--rows", "i", "--column", "n=@n"], '"n"\n"Łódź"\n"Zürich"\n'),
])
def test_commands_read_compressed_and_transcoded_files(tmp_path, command, expected):
    (tmp_path / "f.xml").write_bytes(bz2.compress(ROWS.encode("utf-16")))
    result = run_cli(*command, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert expected in result.stdout.decode("utf-8")


@pytest.mark.parametrize("data, reason", [
    (b"<?xml version='1.0' encoding='klingon-8'?><r/>", "unknown encoding"),
    (gzip.compress(b"<r/>" * 100)[:-20], "Compressed file ended"),
])
def test_commands_refuse_unreadable_input_in_one_line(tmp_path, data, reason):
    (tmp_path / "f.xml").write_bytes(data)
    result = run_cli("query", "f.xml", "//r", cwd=tmp_path)
    assert result.returncode == 2
    message = result.stderr.decode()
    assert message.startswith("brindlex: cannot read f.xml: ") and reason in message
    assert len(message.splitlines()) == 1


def test_validate_reports_problems_inside_a_compressed_file(tmp_path):
    (tmp_path / "f.xml").write_bytes(lzma.compress("<r><é></r>".encode("utf-16")))
    result = run_cli("validate", "f.xml", cwd=tmp_path)
    assert (result.returncode, result.stdout.decode()) == (
        1, "f.xml: Mismatched tags: expected </é>, got </r>\nf.xml: Unclosed tag: <r>\n")
