"""`brindlex table`: rows of a file written as CSV, Parquet or JSON lines."""
import gzip
import json
import os
import pty
import subprocess
import sys

import pyarrow.parquet as pq
import pytest

CATALOG = (
    b'<catalog><item id="i1" kind="book"><title>Notes</title><price>12.50</price></item>'
    b'<item id="i2"><title>Chart &amp; map</title><note>a, "b"\r\nc</note></item></catalog>'
)


def brindlex(*args, stdin=b"", cwd=None):
    return subprocess.run([sys.executable, "-m", "brindlex", "table", *map(str, args)],
                          input=stdin, capture_output=True, cwd=cwd, timeout=120)


@pytest.fixture
def catalog(tmp_path):
    path = tmp_path / "catalog.xml"
    path.write_bytes(CATALOG)
    return path


@pytest.mark.parametrize(
    "options, expected",
    [
        # The inferred shape: attributes, then children, nulls as empty fields;
        # the writer quotes what needs it (the comma, the quotes, the line end).
        ([], '"id","kind","title","price","note"\n'
             '"i1","book","Notes","12.50",\n'
             '"i2",,"Chart & map",,"a, ""b""\nc"\n'),
        (["--raw"], '"id","kind","title","price","note"\n'
                    '"i1","book","Notes","12.50",\n'
                    '"i2",,"Chart &amp; map",,"a, ""b""\r\nc"\n'),
        # NAME=QUERY, a bare query named by itself, and a query holding "=".
        (["--column", "id=@id", "--column", "title", "--column", "item[@id='i1']"],
         '"id","title","item[@id=\'i1\']"\n"i1","Notes",\n"i2","Chart & map",\n'),
    ],
)
def test_csv_to_standard_output(catalog, options, expected):
    result = brindlex(catalog, "--rows", "//item", *options)
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.decode("utf-8") == expected


def test_jsonl_keeps_nulls_and_non_ascii(tmp_path):
    (tmp_path / "c.xml").write_bytes('<r><i a="Łódź"/><i b="2"/></r>'.encode())
    result = brindlex("c.xml", "--rows", "i", "--format", "jsonl", cwd=tmp_path)
    assert result.returncode == 0
    rows = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]
    assert rows == [{"a": "Łódź", "b": None}, {"a": None, "b": "2"}]


def test_parquet_reads_back(catalog, tmp_path):
    out = tmp_path / "items.parquet"
    result = brindlex(catalog, "--rows", "//item", "--column", "id=@id", "--column", "t=title",
                      "--format", "parquet", "-o", out)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")
    assert pq.read_table(out).to_pydict() == {"id": ["i1", "i2"], "t": ["Notes", "Chart & map"]}


def test_standard_input(catalog):
    result = brindlex("-", "--rows", "//title", "--column", "t=.", stdin=catalog.read_bytes())
    assert result.stdout.decode() == '"t"\n"Notes"\n"Chart & map"\n'


@pytest.mark.parametrize(
    "args, message",
    [
        (["missing.xml", "--rows", "//a"], "brindlex: cannot read missing.xml: No such file or directory\n"),
        (["catalog.xml", "--rows", "//none"],
         "brindlex: the rows query '//none' selects nothing, so no columns can be inferred\n"),
        (["catalog.xml", "--rows", "//item", "-o", "no/such/dir/out.csv"],
         "brindlex: cannot write no/such/dir/out.csv: No such file or directory\n"),
    ],
)
def test_failures_are_one_line_and_status_2(catalog, args, message):
    result = brindlex(*args, cwd=catalog.parent)
    assert (result.returncode, result.stdout, result.stderr.decode()) == (2, b"", message)


def test_empty_selection_with_columns_writes_the_header(catalog):
    result = brindlex(catalog, "--rows", "//none", "--column", "id=@id")
    assert (result.returncode, result.stdout) == (0, b'"id"\n')


@pytest.mark.parametrize("args", [[], ["catalog.xml"], ["catalog.xml", "--rows", "//a", "--format", "xlsx"]])
def test_bad_usage_exits_2(catalog, args):
    result = brindlex(*args, cwd=catalog.parent)
    assert result.returncode == 2
    assert b"usage: brindlex table" in result.stderr


def test_standard_input_streams_and_a_truncated_one_ends_with_an_error():
    data = b"<r><item id='1'/><item id='2'/><item id='3'><sub>"
    result = brindlex("-", "--rows", "//item", "--column", "id=@id", stdin=data)
    assert result.returncode == 2
    assert result.stdout == b'"id"\n"1"\n"2"\n'
    assert result.stderr == b"brindlex: the input ends inside a <item> record (18 bytes of it are left out)\n"


def on_terminal(args, stdin=None):
    """Runs `brindlex table ARGS` with standard error on a terminal; returns the
    result and what the terminal showed."""
    controller, terminal = pty.openpty()
    try:
        result = subprocess.run([sys.executable, "-m", "brindlex", "table", *map(str, args)],
                                stdin=stdin, stdout=subprocess.PIPE, stderr=terminal, timeout=120)
        os.close(terminal)
        terminal = None
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(controller)
        if terminal is not None:
            os.close(terminal)
    return result, shown.decode()


def test_a_streamed_file_shows_progress_on_a_terminal(tmp_path):
    records = b"".join(b"<item id='%d'/>" % i for i in range(2000))
    (tmp_path / "big.xml.gz").write_bytes(gzip.compress(b"<r>" + records + b"</r>"))
    with open(tmp_path / "big.xml.gz", "rb") as stdin:
        result, shown = on_terminal(["-", "--rows", "//item", "--format", "jsonl"], stdin=stdin)
    assert result.returncode == 0
    assert len(result.stdout.splitlines()) == 2000
    assert "2,000 rows" in shown and "MB/s" in shown


def test_a_compressed_file_streams_with_progress_over_its_compressed_size(tmp_path):
    # Ids that do not compress away, so that the file's size shows in the bar.
    records = b"".join(b"<item id='%s'/>" % os.urandom(16).hex().encode() for _ in range(20000))
    path = tmp_path / "items.xml.gz"
    path.write_bytes(gzip.compress(b"<r>" + records + b"</r>"))
    result, shown = on_terminal([path, "--rows", "//item", "--format", "jsonl"])
    assert result.returncode == 0
    assert len(result.stdout.splitlines()) == 20000
    size = path.stat().st_size
    assert f"/{size / 1e6:,.1f} MB" in shown and "20,000 rows" in shown
