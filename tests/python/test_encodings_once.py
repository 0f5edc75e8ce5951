"""The same text stored in any encoding gives the same rows through every
command and every function that reads files: each converts it to UTF-8 once
(converting twice turned a Latin-1 "café" into "cafÃ©")."""
import codecs
import io
import json
import sys
from unittest import mock

import pytest

import brindlex
import brindlex.dask
import brindlex.tables
from brindlex.cli.main import main
from brindlex.sources import as_utf8

# Characters that Latin-1, windows-1251, Shift_JIS and EUC-KR all have.
TEXT = "<r><item id='1' note='§ ±'><v>° and ¶</v></item><item id='2'><v>plain</v></item></r>\n"
COLUMNS = {"id": "@id", "note": "@note", "v": "v"}
EXPECTED = [{"id": "1", "note": "§ ±", "v": "° and ¶"}, {"id": "2", "note": None, "v": "plain"}]

# Codec, and the declaration's name for it (None: a byte order mark says it).
ENCODINGS = {
    "latin-1": ("latin-1", "ISO-8859-1"),
    "cp1251": ("cp1251", "windows-1251"),
    "shift_jis": ("shift_jis", "Shift_JIS"),
    "euc-kr": ("euc-kr", "EUC-KR"),
    "utf-16 le": ("utf-16-le", None),
    "utf-16 be": ("utf-16-be", None),
    "utf-8": ("utf-8", "UTF-8"),
}


def encoded(name):
    codec, declared = ENCODINGS[name]
    if declared is None:
        mark = codecs.BOM_UTF16_LE if codec.endswith("le") else codecs.BOM_UTF16_BE
        return mark + ("<?xml version='1.0' encoding='UTF-16'?>\n" + TEXT).encode(codec)
    return (f"<?xml version='1.0' encoding='{declared}'?>\n" + TEXT).encode(codec)


def command(*args, stdin=b""):
    """What `brindlex ARGS` writes to standard output, run in this process."""
    stdout = io.TextIOWrapper(io.BytesIO(), encoding="utf-8")
    with mock.patch.object(sys, "stdout", stdout), \
         mock.patch.object(sys, "stdin", io.TextIOWrapper(io.BytesIO(stdin))):
        status = main([str(arg) for arg in args])
    stdout.flush()
    assert status == 0
    return stdout.buffer.getvalue().decode("utf-8")


def jsonl(text):
    return [json.loads(line) for line in text.splitlines()]


def column_arguments():
    return [argument for name, query in COLUMNS.items() for argument in ("--column", f"{name}={query}")]


def records(table):
    return table.to_pylist()


READERS = {
    "read_table of a path": lambda path: records(brindlex.read_table(path, "//item", COLUMNS)),
    "read_table of bytes": lambda path: records(brindlex.read_table(path.read_bytes(), "//item", COLUMNS)),
    "read_table of a file object": lambda path: records(
        brindlex.read_table(open(path, "rb"), "//item", COLUMNS)),
    "iter_batches": lambda path: records(brindlex.iter_batches(path, "item", COLUMNS).read_all()),
    "dask": lambda path: brindlex.dask.read_table(str(path), "item", COLUMNS).compute().astype(
        object).where(lambda frame: frame.notna(), None).to_dict("records"),
    "table": lambda path: jsonl(command("table", path, "--rows", "//item", "--format", "jsonl",
                                        *column_arguments())),
    "table, streamed": lambda path: jsonl(command("table", "-", "--rows", "//item", "--format",
                                                  "jsonl", *column_arguments(),
                                                  stdin=path.read_bytes())),
    "format": lambda path: records(brindlex.read_table(
        command("format", path, "--compact").encode("utf-8"), "//item", COLUMNS)),
}


@pytest.mark.parametrize("encoding", ENCODINGS)
@pytest.mark.parametrize("reader", READERS)
def test_every_reader_gives_the_same_rows(tmp_path, encoding, reader):
    path = tmp_path / "items.xml"
    path.write_bytes(encoded(encoding))
    assert READERS[reader](path) == EXPECTED


@pytest.mark.parametrize("encoding", ENCODINGS)
def test_query_prints_the_same_values(tmp_path, encoding):
    path = tmp_path / "items.xml"
    path.write_bytes(encoded(encoding))
    assert command("query", path, "//item/v | //@note") == "§ ±\n° and ¶\nplain\n"


@pytest.mark.parametrize("encoding", ENCODINGS)
def test_large_files_streamed_by_read_table_give_the_same_rows(tmp_path, monkeypatch, encoding):
    monkeypatch.setattr(brindlex.tables, "STREAM_THRESHOLD", 0)
    path = tmp_path / "items.xml"
    path.write_bytes(encoded(encoding))
    assert records(brindlex.read_table(path, "//item", COLUMNS)) == EXPECTED


@pytest.mark.parametrize("encoding", ENCODINGS)
def test_converted_text_stays_as_it_is_when_converted_again(encoding):
    once = as_utf8(encoded(encoding))
    assert once.decode("utf-8").endswith("\n" + TEXT)
    assert as_utf8(once) == once
