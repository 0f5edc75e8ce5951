"""Records streamed in chunks: the same rows and cells as a whole-document
read, wherever the chunk boundaries fall, from any source, compressed or in
any encoding, on any number of threads; and the Dask reader over them."""
import bz2
import gzip
import io
import lzma
import os
import re
import subprocess
import sys
import threading

import duckdb
import pandas as pd
import pyarrow as pa
import pytest
import zstandard

import brindlex
import brindlex.dask
import brindlex.streaming
import brindlex.tables

# Every construct that can hold "<item" or "<" without starting a record, nested
# records, records of every shape (one with a comment and an instruction around
# its text), and a neighbour whose name starts the same.
TRICKY = (
    "<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY e '<item>'>]>\n<r><region>"
    "<item id='1' k=\"a>b\"><name>one &amp; two</name><n><item id='1.1'><name>in</name></item></n></item>"
    "<!-- <item id='x'> --><![CDATA[</item><item>]]><?pi <item id='y'>?>"
    "<item id='2'/><items><item id='3'><name>th<![CDATA[r<e>e]]></name><extra>e</extra></item></items>"
    "</region><region><item id='4'><!-- c4 -->text<?p4 d?></item><item id='5'><name/>\r\n</item>"
    "<item id='6' note='Łódź &#233;'><name>caf\u00e9 ½</name></item></region></r>\n"
).encode("utf-8")

COLUMNS = {"id": "@id", "name": "name", "all": ".", "note": "@note", "text": "text()",
           "comment": "comment()"}


def streamed(source, columns=None, **options):
    return pa.Table.from_batches(list(brindlex.iter_batches(source, "item", columns, **options)))


@pytest.mark.parametrize("chunk_size", [1, 2, 3, 7, 64, 1 << 20])
@pytest.mark.parametrize("batch_rows", [1, 2, 1000])
@pytest.mark.parametrize("threads", [1, 2])
def test_boundaries_anywhere_give_the_whole_documents_table(chunk_size, batch_rows, threads):
    for columns in (COLUMNS, None):
        for decode in (False, True):
            whole = brindlex.read_table(TRICKY, "//item", columns, decode=decode)
            got = streamed(io.BytesIO(TRICKY), columns, chunk_size=chunk_size,
                           batch_rows=batch_rows, threads=threads, decode=decode)
            if columns is None:
                # Inferred columns are fixed by the first batch: compare the
                # cells it has, and check that none of the rest is lost when
                # the first batch saw every name.
                got_rows = got.to_pylist()
                assert [{k: v for k, v in row.items() if v is not None} for row in got_rows] == [
                    {k: v for k, v in row.items() if v is not None and k in got.column_names}
                    for row in whole.to_pylist()]
            else:
                assert got.equals(whole)
            assert whole.num_rows == 7


# Inputs whose blocks, cut at every size, end inside every construct and in
# malformed or truncated text: a worker scans each block on its own, and the
# rows, errors and their texts must be those of one serial scan (threads=1).
CUT_INPUTS = {
    "constructs": TRICKY,
    "values naming the record": b"<r><item id='<item>' k=\"</item>\">x</item><!-- <item> -->"
                                b"<![CDATA[</item>]]><?pi </item>?><item id='e'/></r>",
    "an open record": b"<r><item id='1'>1</item><item>2<sub>",
    "a cut start tag": b"<r><item id='1'>1</item><item id='x",
    "an open element": b"<r><item/></r>\n<tail>",
    "stray end tags": b"</x><item id='1'>1</item></r></r><item id='2'>2</item>",
    "past the depth limit": b"<a>" * 260 + b"<item id='d'>deep<item/></item>" + b"</a>" * 262
                            + b"<item id='z'/>",
    "an open comment": b"<r><item id='1'/><!-- <item>",
    "utf-16": "<r><item id='ü'>x</item><!-- <item> --><item/></r>".encode("utf-16"),
    "gzip cut short": gzip.compress(TRICKY)[:-30],
}


def streamed_outcome(source, threads, chunk_size=brindlex.streaming.DEFAULT_CHUNK_SIZE):
    if isinstance(source, bytes):
        source = io.BytesIO(source)
    rows = []
    try:
        for batch in brindlex.iter_batches(source, "item", {"id": "@id", "all": "."},
                                           batch_rows=2, threads=threads, chunk_size=chunk_size):
            rows.extend(batch.to_pylist())
    except Exception as error:  # noqa: BLE001 - the error is part of the outcome
        return rows, type(error), str(error)
    return rows, None, None


@pytest.mark.parametrize("name", CUT_INPUTS)
def test_blocks_cut_anywhere_give_the_serial_scans_rows_and_errors(name, monkeypatch):
    data = CUT_INPUTS[name]
    serial = streamed_outcome(data, threads=1)
    utf8_size = len(data) if name != "gzip cut short" else len(TRICKY)
    sizes = list(range(1, 300)) + list(range(300, 2 * utf8_size + 1, 37))
    for size in sizes:
        monkeypatch.setattr(brindlex.streaming, "_BLOCK_BYTES", size)
        assert streamed_outcome(data, threads=2) == serial, f"blocks of {size}"


# Longer than the head read first, so that the rest of a file is read straight
# into the stream's blocks: with a byte order mark, cut inside a record, and
# malformed after a few records.
FILE_INPUTS = {
    "marked": b"\xef\xbb\xbf" + TRICKY[:-6] + TRICKY[TRICKY.index(b"<region>"):-6] * 6
              + b"</r>\n",
    "an open record": CUT_INPUTS["an open record"][:-6] + b"<item id='9'>9</item>" * 150 + b"<item>",
    "stray end tags": CUT_INPUTS["stray end tags"] * 60,
}


@pytest.mark.parametrize("name", FILE_INPUTS)
def test_a_file_read_into_blocks_gives_the_bytes_rows_and_errors(name, tmp_path, monkeypatch):
    data = FILE_INPUTS[name]
    assert len(data) > 2 * brindlex.sources.HEAD_BYTES
    path = tmp_path / "records.xml"
    path.write_bytes(data)
    serial = streamed_outcome(data, threads=1)
    assert serial[0]
    for threads in (1, 2):
        for block_bytes in (1, 13, 1000, 4 << 20):
            monkeypatch.setattr(brindlex.streaming, "_BLOCK_BYTES", block_bytes)
            for chunk_size in (1, 777, 1 << 20):
                assert streamed_outcome(path, threads, chunk_size) == serial, \
                    (threads, block_bytes, chunk_size)


def test_a_named_pipe_opened_by_path_is_read_as_a_stream(tmp_path):
    data = FILE_INPUTS["marked"]
    path = tmp_path / "pipe"
    os.mkfifo(path)
    writer = threading.Thread(target=path.write_bytes, args=(data,))
    writer.start()
    try:
        assert streamed_outcome(path, threads=2, chunk_size=777) == streamed_outcome(data, 1)
    finally:
        writer.join()


def test_rows_come_in_document_order_nested_ones_included():
    ids = streamed(io.BytesIO(TRICKY), {"id": "@id"}, chunk_size=5).column("id").to_pylist()
    assert ids == ["1", "1.1", "2", "3", "4", "5", "6"]


def test_inferred_columns_are_fixed_by_the_first_batch():
    data = b"<r><i a='1'/><i a='2' b='x'/><i b='y'/></r>"
    reader = brindlex.iter_batches(io.BytesIO(data), "//i", batch_rows=1)
    assert reader.schema.names == ["a"]
    assert pa.Table.from_batches(list(reader)).column("a").to_pylist() == ["1", "2", None]


COMPRESSORS = [gzip.compress, bz2.compress, lzma.compress,
               lambda data: zstandard.ZstdCompressor().compress(data)]


@pytest.mark.parametrize("compress", COMPRESSORS, ids=["gzip", "bz2", "xz", "zstd"])
def test_compressed_streams(tmp_path, compress):
    path = tmp_path / "records.xml.anything"
    path.write_bytes(compress(TRICKY))
    expected = brindlex.read_table(TRICKY, "//item", COLUMNS)
    assert streamed(path, COLUMNS, chunk_size=3).equals(expected)
    assert streamed(str(path), COLUMNS, threads=2).equals(expected)


@pytest.mark.parametrize("encoding, data", [
    ("utf-16 with mark", TRICKY.decode().encode("utf-16")),
    ("utf-16-be with mark", b"\xfe\xff" + TRICKY.decode().encode("utf-16-be")),
    ("utf-32 with mark", TRICKY.decode().encode("utf-32")),
    ("utf-8 with mark", b"\xef\xbb\xbf" + TRICKY),
])
def test_wide_encodings_split_anywhere(encoding, data):
    expected = brindlex.read_table(TRICKY, "//item", COLUMNS)
    for chunk_size in (1, 5, 4096):
        assert streamed(io.BytesIO(data), COLUMNS, chunk_size=chunk_size).equals(expected), chunk_size


@pytest.mark.parametrize("declared, codec, text, expected", [
    ("ISO-8859-1", "latin-1", "café", "café"),
    ("windows-1252", "cp1252", "€uro", "€uro"),
])
def test_declared_single_byte_encodings(declared, codec, text, expected):
    data = f"<?xml version='1.0' encoding='{declared}'?><r><item>{text}</item></r>".encode(codec)
    assert streamed(io.BytesIO(data), {"t": "."}, chunk_size=2).column("t").to_pylist() == [expected]


def test_unknown_encoding_is_an_error():
    with pytest.raises(ValueError, match="unknown encoding"):
        streamed(io.BytesIO(b"<?xml version='1.0' encoding='nope-7'?><r><item/></r>"))


def test_a_record_larger_than_a_chunk():
    big = "x" * (9 << 20)  # past the 4 MiB of XML a chunk aims for
    data = f"<r><item id='a'>{big}</item><item id='b'>small</item></r>".encode()
    table = streamed(io.BytesIO(data), {"id": "@id", "text": "."}, chunk_size=1 << 20)
    assert table.column("id").to_pylist() == ["a", "b"]
    assert table.column("text").to_pylist() == [big, "small"]


def test_a_truncated_file_gives_its_complete_records_then_an_error():
    data = b"<r><item>1</item><item>2</item><item>3<sub>"
    reader = brindlex.iter_batches(io.BytesIO(data), "item", {"t": "."}, batch_rows=1)
    got = []
    with pytest.raises(ValueError, match=r"the input ends inside a <item> record \(12 bytes"):
        for batch in reader:
            got.extend(batch.column("t").to_pylist())
    assert got == ["1", "2"]


def test_an_unseekable_stream():
    reader_end, writer_end = os.pipe()
    writer = subprocess.Popen([sys.executable, "-c",
                               "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read())"],
                              stdin=subprocess.PIPE, stdout=writer_end)
    os.close(writer_end)
    writer.stdin.write(gzip.compress(TRICKY))
    writer.stdin.close()
    with os.fdopen(reader_end, "rb") as pipe:
        assert not pipe.seekable()
        table = streamed(pipe, COLUMNS, chunk_size=7)
    writer.wait()
    assert table.equals(brindlex.read_table(TRICKY, "//item", COLUMNS))


@pytest.mark.parametrize("rows", ["//a/b", "a[1]", "@id", "*", "a|b", "count(a)"])
def test_only_a_record_name_streams(rows):
    with pytest.raises(ValueError, match="rows must be 'name' or '//name'"):
        brindlex.iter_batches(io.BytesIO(b"<r/>"), rows)


@pytest.mark.parametrize("rows, columns", [("//", None), ("", None), ("item", {"c": "@id["})])
def test_queries_are_checked_before_anything_is_read(rows, columns):
    with pytest.raises(brindlex.QuerySyntaxError):
        brindlex.iter_batches(io.BytesIO(b"<r/>"), rows, columns)


@pytest.mark.parametrize("option, value", [("batch_rows", 0), ("threads", 0), ("chunk_size", 0)])
def test_sizes_must_be_positive(option, value):
    with pytest.raises(ValueError, match="must be positive"):
        streamed(io.BytesIO(TRICKY), COLUMNS, **{option: value})


def test_read_table_streams_a_large_file_with_the_same_result(tmp_path, monkeypatch):
    path = tmp_path / "records.xml"
    path.write_bytes(TRICKY)
    in_memory = [(c, brindlex.read_table(path, "//item", c)) for c in (None, COLUMNS)]
    monkeypatch.setattr(brindlex.tables, "STREAM_THRESHOLD", 1)
    calls = []
    import brindlex.streaming as streaming
    original = streaming.chunk_tables
    monkeypatch.setattr(streaming, "chunk_tables", lambda *a, **k: calls.append(1) or original(*a, **k))
    for columns, expected in in_memory:
        assert brindlex.read_table(path, "//item", columns).equals(expected)
    assert len(calls) == 2


def test_duckdb_queries_the_stream(tmp_path):
    path = tmp_path / "records.xml.gz"
    path.write_bytes(gzip.compress(TRICKY))
    columns = {"id": "@id", "name": "name"}
    reader = brindlex.iter_batches(path, "item", columns, batch_rows=2)
    result = duckdb.sql("select id, name from reader where name is not null order by id").fetchall()
    expected = sorted((row["id"], row["name"]) for row in
                      brindlex.read_table(TRICKY, "//item", columns).to_pylist()
                      if row["name"] is not None)
    assert result == expected
    assert len(result) == 5


def test_past_four_gib(tmp_path):
    # A sparse file: a record, 4 GiB and a little of NUL bytes (text outside
    # any record, read back quickly), then a record whose offset needs 33 bits.
    path = tmp_path / "sparse.xml"
    with open(path, "wb") as file:
        file.write(b"<r><item id='first'/>")
        file.seek((4 << 30) + 4096)
        file.write(b"<item id='beyond'><v>4 GiB</v></item></r>")
    table = streamed(path, {"id": "@id", "v": "v"}, chunk_size=16 << 20)
    assert table.to_pydict() == {"id": ["first", "beyond"], "v": [None, "4 GiB"]}


@pytest.fixture(scope="module")
def cluster_client():
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None,
                                       processes=True)
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


def frame(df):
    """Values only: Dask and pandas spell string dtypes and nulls differently."""
    df = df.reset_index(drop=True).astype(object)
    return df.where(df.notna(), None)


def test_dask_on_a_local_cluster_matches_read_table(tmp_path, cluster_client):
    # Files of records, one compressed, one large enough to be split in ranges.
    records = "".join(f"<item id='{i}'><name>n{i} &lt;</name><!-- <item> --></item>" for i in range(3000))
    big = tmp_path / "big.xml"
    big.write_text(f"<r>{records}</r>")
    small = tmp_path / "small.xml.gz"
    small.write_bytes(gzip.compress(TRICKY))
    paths = [str(big), str(small)]
    for columns in (None, {"id": "@id", "name": "name"}):
        ddf = brindlex.dask.read_table(paths, "item", columns, blocksize=20_000)
        assert ddf.npartitions > 3
        got = frame(ddf.compute())
        expected = pa.concat_tables(
            [brindlex.read_table(p, "//item", columns or None) for p in paths],
            promote_options="default")
        if columns is None:  # fixed by the first file's first batch
            expected = expected.select(got.columns.tolist())
        pd.testing.assert_frame_equal(got, frame(expected.to_pandas()))


def test_dask_glob_pattern_and_missing_files(tmp_path):
    for name in ("a.xml", "b.xml"):
        (tmp_path / name).write_bytes(TRICKY)
    ddf = brindlex.dask.read_table(str(tmp_path / "*.xml"), "//item", {"id": "@id"})
    assert ddf.npartitions == 2
    assert len(ddf.compute(scheduler="synchronous")) == 14
    with pytest.raises(FileNotFoundError):
        brindlex.dask.read_table(str(tmp_path / "*.none"), "item")



TYPED_RECORDS = "<r>" + "".join(
    f"<item id='{i}' p='{i / 4}'><t>2024-01-0{1 + i % 9}</t><tag>a</tag><tag>b{i}</tag></item>"
    for i in range(2000)) + "<item id='last' p=''/></r>"


@pytest.mark.parametrize("columns, types, lists, errors", [
    ({"id": "@id", "p": "@p", "t": "t", "tag": "tag"}, {"p": "float64", "t": "date32"}, ["tag"],
     "strict"),
    (None, {"id": "int64", "p": "float64"}, ["tag"], "null"),
    (None, {"p": pa.float32()}, None, "strict"),
])
def test_dask_typed_and_list_columns_match_read_table(tmp_path, columns, types, lists, errors):
    path = tmp_path / "typed.xml"
    path.write_text(TYPED_RECORDS)
    ddf = brindlex.dask.read_table(str(path), "item", columns, types=types, lists=lists,
                                   errors=errors, blocksize=20_000)
    assert ddf.npartitions > 3
    got = ddf.compute(scheduler="synchronous")
    # Every partition has the dtypes announced, the last one's nulls included.
    assert got.dtypes.to_dict() == ddf.dtypes.to_dict()
    expected = brindlex.read_table(str(path), "//item", columns, types=types, lists=lists,
                                   errors=errors)
    rows = pa.Table.from_pandas(got.reset_index(drop=True), preserve_index=False)
    assert rows.column_names == expected.column_names
    assert rows.to_pylist() == expected.to_pylist()


def test_dask_cell_that_does_not_convert_names_its_partition(tmp_path):
    path = tmp_path / "typed.xml"
    path.write_text(TYPED_RECORDS)
    ddf = brindlex.dask.read_table(str(path), "item", types={"id": "int64"}, blocksize=20_000)
    with pytest.raises(ValueError, match=r"column 'id', row \d+: cannot convert 'last' to int64 "
                                         rf"\(rows of {re.escape(str(path))} from byte [1-9]\d*\)"):
        ddf.compute(scheduler="synchronous")
    with pytest.raises(ValueError, match="types names columns the first batch"):
        brindlex.dask.read_table(str(path), "item", types={"nothing": "int64"})
    with pytest.raises(ValueError):
        brindlex.dask.read_table(str(path), "item", errors="ignore-all")

@pytest.mark.parametrize("read", [
    pytest.param(lambda data: brindlex.iter_batches(data, "item", batch_rows=2).read_all(),
                 id="iter_batches"),
    # More empty records than a chunk of read_table's holds.
    pytest.param(lambda data: brindlex.read_table(gzip.compress(data), "//item"), id="read_table"),
])
def test_chunks_of_records_without_values_keep_their_rows(read):
    data = b"<r><item a='1'/>" + b"<item/>" * 70_000 + b"<item a='2'/></r>"
    table = read(data)
    assert table.num_rows == 70_002
    assert table.column("a").to_pylist()[:2] == ["1", None]
    assert table.column("a").to_pylist()[-1] == "2"
