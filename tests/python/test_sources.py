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


# ---------------------------------------------------------------- one source rule

CYRILLIC = '<?xml version="1.0" encoding="KOI8-R"?><r><i n="Москва">а</i><i n="Тверь">б</i></r>'
JAPANESE = '<?xml version="1.0" encoding="Shift_JIS"?><r><i n="東京">a</i><i n="大阪">b</i></r>'

# Each entry point reduced to the values of the rows' "n" attributes.
ENTRY_POINTS = {
    "parse_file": lambda source, **options: [
        e.attr("n") for e in brindlex.parse_file(source, **options).xpath("//i")],
    "values": lambda source, **options: brindlex.values(source, "//i/@n", **options),
    "read_table": lambda source, **options: brindlex.read_table(
        source, "//i", {"n": "@n"}, **options).column("n").to_pylist(),
    "iter_batches": lambda source, **options: [
        value for batch in brindlex.iter_batches(source, "i", {"n": "@n"}, **options)
        for value in batch.column("n").to_pylist()],
}

SOURCE_KINDS = {
    "str path": str,
    "pathlib.Path": lambda path: path,
    "bytes": lambda path: path.read_bytes(),
    "bytearray": lambda path: bytearray(path.read_bytes()),
    "BytesIO": lambda path: io.BytesIO(path.read_bytes()),
    "open file": lambda path: path.open("rb"),
}

STORED = {
    "plain UTF-8": (ROWS.encode("utf-8"), ["Łódź", "Zürich"]),
    "KOI8-R declared, gzip": (gzip.compress(CYRILLIC.encode("koi8-r")), ["Москва", "Тверь"]),
    "Shift_JIS declared, zstd": (zstandard.ZstdCompressor().compress(JAPANESE.encode("shift_jis")),
                                 ["東京", "大阪"]),
    "UTF-16 with a mark, bz2": (bz2.compress(ROWS.encode("utf-16")), ["Łódź", "Zürich"]),
}


@pytest.mark.parametrize("entry", ENTRY_POINTS)
@pytest.mark.parametrize("kind", SOURCE_KINDS)
def test_every_entry_point_takes_every_kind_of_source(tmp_path, entry, kind):
    path = tmp_path / "rows.xml"
    path.write_bytes(STORED["KOI8-R declared, gzip"][0])
    source = SOURCE_KINDS[kind](path)
    try:
        assert ENTRY_POINTS[entry](source) == ["Москва", "Тверь"]
    finally:
        if hasattr(source, "close"):
            source.close()


@pytest.mark.parametrize("entry", ENTRY_POINTS)
@pytest.mark.parametrize("stored", STORED)
def test_every_entry_point_decompresses_and_transcodes(tmp_path, entry, stored):
    data, expected = STORED[stored]
    path = tmp_path / "rows.xml"
    path.write_bytes(data)
    assert ENTRY_POINTS[entry](path) == expected


def test_parse_file_gives_the_document_parse_gives(tmp_path):
    path = tmp_path / "rows.xml.gz"
    path.write_bytes(STORED["KOI8-R declared, gzip"][0])
    doc = brindlex.parse_file(path)
    assert isinstance(doc, brindlex.Document)
    assert (repr(doc.root), doc.root.children[0].text) == ("<Element 'r'>", "а")
    # The views keep the text as written, whatever the encoding was.
    assert doc.to_xml(pretty=False) == brindlex.parse(CYRILLIC).to_xml(pretty=False)


# A byte that is not Shift_JIS, and one that is not UTF-8.
BAD_BYTES = {
    "Shift_JIS": (JAPANESE.encode("shift_jis").replace(b'n="\x91\xe5', b'n="\x81\x20'),
                  ["東京", "\ufffd 阪"]),
    "UTF-8": (ROWS.encode("utf-8").replace("Zü".encode(), b"Z\xfc"), ["Łódź", "Z\ufffdrich"]),
}


@pytest.mark.parametrize("entry", ENTRY_POINTS)
@pytest.mark.parametrize("encoding", BAD_BYTES)
def test_bytes_that_do_not_transcode_raise_or_are_replaced(entry, encoding):
    data, replaced = BAD_BYTES[encoding]
    with pytest.raises(UnicodeDecodeError):
        ENTRY_POINTS[entry](data)
    assert ENTRY_POINTS[entry](data, errors="replace") == replaced


@pytest.mark.parametrize("entry, errors", [
    *((entry, errors) for entry in ENTRY_POINTS for errors in ("ignore", None)),
    # "null" is for cells that do not convert to a type: tables only.
    ("parse_file", "null"), ("values", "null"),
])
def test_errors_is_strict_or_replace(entry, errors):
    with pytest.raises(ValueError, match="errors must be one of 'strict', 'replace'"):
        ENTRY_POINTS[entry](ROWS.encode(), errors=errors)


@pytest.mark.parametrize("command, expected", [
    (["query", "f.xml", "//i/@n"], "東京\n\ufffd 阪\n"),
    (["table", "f.xml", "--rows", "//i", "--column", "n=@n"], '"n"\n"東京"\n"\ufffd 阪"\n'),
    (["table", "-", "--rows", "//i", "--column", "n=@n"], '"n"\n"東京"\n"\ufffd 阪"\n'),
    (["validate", "f.xml"], ""),
])
def test_commands_replace_bad_bytes_on_request(tmp_path, command, expected):
    data = BAD_BYTES["Shift_JIS"][0]
    (tmp_path / "f.xml").write_bytes(data)
    refused = subprocess.run([sys.executable, "-m", "brindlex", *command], input=data,
                             capture_output=True, cwd=tmp_path, timeout=120)
    assert refused.returncode == 2 and b"illegal multibyte sequence" in refused.stderr
    replaced = subprocess.run([sys.executable, "-m", "brindlex", *command, "--errors", "replace"],
                              input=data, capture_output=True, cwd=tmp_path, timeout=120)
    assert (replaced.returncode, replaced.stdout.decode(), replaced.stderr) == (0, expected, b"")


@pytest.mark.parametrize("make", [
    pytest.param(lambda path: path, id="path"),
    pytest.param(lambda path: path.read_bytes(), id="bytes"),
    pytest.param(lambda path: io.BytesIO(path.read_bytes()), id="BytesIO"),
])
def test_compressed_record_tables_stream_whatever_their_size(tmp_path, monkeypatch, make):
    import brindlex.streaming as streaming

    chunked = []
    original = streaming.chunk_tables
    monkeypatch.setattr(streaming, "chunk_tables",
                        lambda *a, **k: chunked.append(1) or original(*a, **k))
    plain = tmp_path / "plain.xml"
    plain.write_bytes(ROWS.encode())
    packed = tmp_path / "packed.xml"
    packed.write_bytes(gzip.compress(ROWS.encode()))
    assert brindlex.read_table(make(plain), "//i").to_pydict() == EXPECTED
    assert chunked == []
    assert brindlex.read_table(make(packed), "//i").to_pydict() == EXPECTED
    assert chunked == [1]
    # Only a rows query that names records can be streamed.
    assert brindlex.read_table(make(packed), "/r/i").to_pydict() == EXPECTED
    assert chunked == [1]
