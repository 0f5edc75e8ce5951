"""`brindlex table`: rows of a file written as CSV, Parquet or JSON lines."""
import gzip
import json
import os
import pty
import signal
import subprocess
import sys
import time

import pyarrow as pa
import pyarrow.csv
import pyarrow.feather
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


# How each format reads back, as {column: values}.
READ_BACK = {
    "csv": lambda path: pyarrow.csv.read_csv(
        path, convert_options=pyarrow.csv.ConvertOptions(column_types={"id": pa.string(),
                                                                       "t": pa.string()})),
    "parquet": pq.read_table,
    "jsonl": lambda path: pa.Table.from_pylist([json.loads(line) for line in open(path)]),
    "arrow": pyarrow.feather.read_table,
}


@pytest.mark.parametrize("suffix, form", [
    (".csv", "csv"), (".parquet", "parquet"), (".PARQUET", "parquet"), (".jsonl", "jsonl"),
    (".ndjson", "jsonl"), (".feather", "arrow"), (".arrow", "arrow"),
])
def test_the_output_name_tells_the_format(catalog, tmp_path, suffix, form):
    out = tmp_path / f"items{suffix}"
    result = brindlex(catalog, "--rows", "//item", "--column", "id=@id", "--column", "t=title",
                      "-o", out)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")
    assert READ_BACK[form](out).to_pydict() == {"id": ["i1", "i2"], "t": ["Notes", "Chart & map"]}


def test_format_given_wins_over_the_name(catalog, tmp_path):
    out = tmp_path / "items.csv"
    result = brindlex(catalog, "--rows", "//item", "--column", "id=@id", "--format", "jsonl",
                      "-o", out)
    assert result.returncode == 0
    assert out.read_text() == '{"id": "i1"}\n{"id": "i2"}\n'


@pytest.mark.parametrize("name", ["items.xlsx", "items", "items.parquet.tmp"])
def test_a_name_that_tells_no_format_is_refused(catalog, tmp_path, name):
    result = brindlex(catalog, "--rows", "//item", "-o", tmp_path / name)
    assert (result.returncode, result.stdout) == (2, b"")
    message = result.stderr.decode()
    assert message.startswith("brindlex: cannot tell the format of ") and "--format" in message
    assert len(message.splitlines()) == 1
    assert not (tmp_path / name).exists()
    given = brindlex(catalog, "--rows", "//item", "-o", tmp_path / name, "--format", "csv")
    assert given.returncode == 0 and (tmp_path / name).read_text().startswith('"id"')


@pytest.mark.parametrize("form, refused", [("parquet", True), ("arrow", True), ("csv", False),
                                           ("jsonl", False)])
def test_binary_formats_never_go_to_a_terminal(catalog, form, refused):
    controller, terminal = pty.openpty()
    try:
        result = subprocess.run([sys.executable, "-m", "brindlex", "table", catalog, "--rows",
                                 "//item", "--format", form], stdout=terminal,
                                stderr=subprocess.PIPE, timeout=120)
    finally:
        os.close(controller)
        os.close(terminal)
    if refused:
        assert result.returncode == 2
        assert result.stderr.decode() == (f"brindlex: {form} is binary and standard output is a "
                                          "terminal; write it to a file with -o or redirect "
                                          "standard output\n")
    else:
        assert (result.returncode, result.stderr) == (0, b"")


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



@pytest.mark.parametrize("suffix", [".csv", ".parquet"])
def test_a_terminated_table_leaves_no_output_behind(tmp_path, suffix):
    # `kill` (SIGTERM) while the command waits for more input: what it was
    # writing is removed, and it still ends by the signal.
    output = tmp_path / f"o{suffix}"
    command = subprocess.Popen([sys.executable, "-m", "brindlex", "table", "-", "--rows", "//item",
                                "-o", str(output)], stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        command.stdin.write(b"<r>" + b"<item a='1'/>" * 10_000)
        command.stdin.flush()
        deadline = time.monotonic() + 60
        while not list(tmp_path.glob(".o*.part")) and time.monotonic() < deadline:
            time.sleep(0.01)
        assert list(tmp_path.glob(".o*.part")), "the command never started its output"
        command.send_signal(signal.SIGTERM)
        assert command.wait(timeout=60) == -signal.SIGTERM
    finally:
        command.kill()
        command.stdin.close()
        command.stderr.close()
    assert list(tmp_path.iterdir()) == []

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
