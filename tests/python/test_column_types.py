"""Column types and list columns of read_table, iter_batches and `brindlex table`:
casts by pyarrow, cells that do not convert reported or made null, repeated
values kept as lists, alike whether the table is read whole or streamed."""
import datetime
import decimal
import gzip
import io
import json
import subprocess
import sys

import pandas as pd
import pyarrow as pa
import pyarrow.feather
import pytest

import brindlex

ITEMS = (
    b'<shop><item id="1"><price> 12.50\n</price><n>3</n><when>2024-05-01T10:30:00</when>'
    b"<ok>true</ok><tag>a</tag><tag>b &amp; c</tag></item>"
    b'<item id="2"><price>85</price><n>-7</n><when>2024-05-02</when><ok>false</ok><tag>d</tag></item>'
    b'<item id="3"><price/><n></n><when/><ok/></item></shop>'
)


def read_whole(data, **options):
    return brindlex.read_table(data, "//item", **options)


def read_streamed(data, **options):
    # Compressed input is streamed by read_table itself.
    return brindlex.read_table(gzip.compress(data), "//item", **options)


def read_batches(data, **options):
    return brindlex.iter_batches(io.BytesIO(data), "item", batch_rows=1, **options).read_all()


READERS = [pytest.param(read_whole, id="whole"), pytest.param(read_streamed, id="streamed"),
           pytest.param(read_batches, id="batches")]


@pytest.mark.parametrize("read", READERS)
@pytest.mark.parametrize("name, kind, expected", [
    # Surrounding whitespace is trimmed; an empty cell is null.
    ("price", "float64", [12.5, 85.0, None]),
    ("n", pa.int32(), [3, -7, None]),
    ("when", "timestamp[s]", [datetime.datetime(2024, 5, 1, 10, 30), datetime.datetime(2024, 5, 2),
                              None]),
    ("when", "date32", None),  # the first cell holds a time: not a date
    ("ok", "bool", [True, False, None]),
    ("price", pa.decimal128(6, 2), [decimal.Decimal("12.50"), decimal.Decimal("85.00"), None]),
    ("price", "string", [" 12.50\n", "85", ""]),  # a string column is left as it is
])
def test_types_cast_columns(read, name, kind, expected):
    if expected is None:
        with pytest.raises(ValueError, match=f"column '{name}', row 0: cannot convert"):
            read(ITEMS, types={name: kind})
        return
    table = read(ITEMS, types={name: kind})
    assert table.column(name).to_pylist() == expected
    assert table.schema.field(name).type == (pa.type_for_alias(kind) if isinstance(kind, str)
                                             else kind)
    assert table.column("id").type == pa.string()


BAD_CELLS = (b"<r><i><p>1.5</p></i><i><p>2</p></i><i><p>1,5</p></i><i><p>3</p></i>"
             b"<i><p>n/a</p></i><i><p>4e2</p></i></r>")


@pytest.mark.parametrize("read", [
    pytest.param(lambda data, **o: brindlex.read_table(data, "//i", **o), id="whole"),
    pytest.param(lambda data, **o: brindlex.read_table(gzip.compress(data), "//i", **o),
                 id="streamed"),
    pytest.param(lambda data, **o: brindlex.iter_batches(data, "i", batch_rows=2, **o).read_all(),
                 id="batches of two"),
])
def test_a_cell_that_does_not_convert_is_named_or_made_null(read):
    # Rows count from 0 across the whole table, whatever the batches.
    with pytest.raises(ValueError) as caught:
        read(BAD_CELLS, types={"p": "float64"})
    assert str(caught.value) == "column 'p', row 2: cannot convert '1,5' to double"
    table = read(BAD_CELLS, types={"p": "float64"}, errors="null")
    assert table.column("p").to_pylist() == [1.5, 2.0, None, 3.0, None, 400.0]


def test_errors_null_also_replaces_bytes_that_do_not_transcode():
    data = b"<r><i><p>1</p><q>caf\xe9</q></i><i><p>x</p><q>ok</q></i></r>"
    with pytest.raises(UnicodeDecodeError):
        brindlex.read_table(data, "//i", types={"p": "int64"})
    table = brindlex.read_table(data, "//i", types={"p": "int64"}, errors="null")
    assert table.to_pydict() == {"p": [1, None], "q": ["caf\ufffd", "ok"]}


@pytest.mark.parametrize("types, error, message", [
    ({"price": "float65"}, ValueError, "column 'price': 'float65' is not a pyarrow type name"),
    ({"missing": "int32"}, ValueError, "types names columns the table does not have: missing"),
    ({"price": pa.list_(pa.int32())}, ValueError, "column 'price': text cannot be cast to list"),
    ({"price": 5}, TypeError, "column 'price': a type is a pyarrow type or its name, not int"),
    (["price"], TypeError, "types must be a mapping"),
])
def test_types_that_cannot_apply_are_refused(types, error, message):
    with pytest.raises(error, match=message):
        brindlex.read_table(ITEMS, "//item", types=types)


def test_types_read_as_pandas_reads_them():
    ours = brindlex.read_table(ITEMS, "//item", {"id": "@id", "price": "price", "n": "n"},
                               types={"id": "int64", "price": "float64"}).to_pandas()
    theirs = pd.read_xml(io.BytesIO(ITEMS), xpath="//item", dtype={"price": "float64"})
    assert ours["id"].tolist() == theirs["id"].tolist()
    pd.testing.assert_series_equal(ours["price"], theirs["price"])


# ---------------------------------------------------------------- lists

@pytest.mark.parametrize("read", READERS)
def test_lists_keep_every_repeated_child(read):
    table = read(ITEMS, lists=["tag"])
    assert table.column("tag").to_pylist() == [["a", "b & c"], ["d"], []]
    # Without lists, the inferred column keeps the last, as pandas does.
    assert read(ITEMS).column("tag").to_pylist() == ["b & c", "d", None]


@pytest.mark.parametrize("read", READERS)
def test_lists_of_a_query_hold_every_node_it_selects(read):
    columns = {"id": "@id", "tags": "tag", "all": "tag | @id", "first": "tag"}
    table = read(ITEMS, columns=columns, lists=["tags", "all"], types={"all": "string"})
    assert table.to_pydict() == {
        "id": ["1", "2", "3"],
        "tags": [["a", "b & c"], ["d"], []],
        "all": [["1", "a", "b & c"], ["2", "d"], ["3"]],
        "first": ["a", "d", None],
    }


@pytest.mark.parametrize("read", READERS)
def test_list_items_take_the_columns_type(read):
    data = b"<r><item><v>1</v><v> 2 </v></item><item><v>x</v><v>3</v></item><item/></r>"
    table = read(data, lists=["v"], types={"v": "int32"}, errors="null")
    assert table.column("v").type == pa.list_(pa.int32())
    assert table.column("v").to_pylist() == [[1, 2], [None, 3], []]


def test_list_item_that_does_not_convert_names_its_row():
    data = b"<r><i><v>1</v></i><i/><i><v>2</v><v>two</v></i></r>"
    with pytest.raises(ValueError, match="column 'v', row 2: cannot convert 'two' to int32"):
        brindlex.read_table(data, "//i", lists=["v"], types={"v": "int32"})


@pytest.mark.parametrize("columns, lists, error, message", [
    ({"id": "@id"}, ["tag"], ValueError, "lists names columns that are not among the columns: tag"),
    (None, "tag", TypeError, "lists must be a list of column names"),
    (None, [1], TypeError, "lists must be a list of column names"),
])
def test_lists_that_cannot_apply_are_refused(columns, lists, error, message):
    with pytest.raises(error, match=message):
        brindlex.read_table(ITEMS, "//item", columns, lists=lists)


# ---------------------------------------------------------------- command line

def brindlex_table(*args, cwd):
    return subprocess.run([sys.executable, "-m", "brindlex", "table", *map(str, args)],
                          capture_output=True, cwd=cwd, timeout=120)


@pytest.fixture
def shop(tmp_path):
    (tmp_path / "shop.xml").write_bytes(ITEMS)
    return tmp_path


def test_command_line_types_and_lists(shop):
    result = brindlex_table("shop.xml", "--rows", "//item", "--type", "price=float64",
                            "--type", "when=timestamp[s]", "--list", "tag", "-o", "out.arrow",
                            cwd=shop)
    assert (result.returncode, result.stderr) == (0, b"")
    table = pyarrow.feather.read_table(shop / "out.arrow")
    assert table.column("price").to_pylist() == [12.5, 85.0, None]
    assert table.column("when").type == pa.timestamp("s")
    assert table.column("tag").to_pylist() == [["a", "b & c"], ["d"], []]
    lines = brindlex_table("shop.xml", "--rows", "//item", "--type", "when=timestamp[s]",
                           "--list", "tag", "--format", "jsonl", cwd=shop)
    rows = [json.loads(line) for line in lines.stdout.splitlines()]
    assert [(row["when"], row["tag"]) for row in rows] == [
        ("2024-05-01T10:30:00", ["a", "b & c"]), ("2024-05-02T00:00:00", ["d"]), (None, [])]


@pytest.mark.parametrize("args, message", [
    (["--type", "n=float64", "--type", "when=date32"],
     "brindlex: column 'when', row 0: cannot convert '2024-05-01T10:30:00' to date32[day]\n"),
    (["--list", "tag"], "brindlex: CSV cannot hold the lists --list asks for; write JSON lines, "
                        "Parquet or Arrow (--format or the name of -o)\n"),
    (["--type", "price"], None),  # not NAME=TYPE: bad usage
])
def test_command_line_refusals_are_one_line(shop, args, message):
    result = brindlex_table("shop.xml", "--rows", "//item", *args, cwd=shop)
    assert (result.returncode, result.stdout) == (2, b"")
    if message is None:
        assert b"usage: brindlex table" in result.stderr
    else:
        assert result.stderr.decode() == message


def test_command_line_errors_null(shop):
    result = brindlex_table("shop.xml", "--rows", "//item", "--column", "w=when", "--type",
                            "w=date32", "--errors", "null", "--format", "jsonl", cwd=shop)
    assert result.returncode == 0, result.stderr
    assert [json.loads(line) for line in result.stdout.splitlines()] == [
        {"w": None}, {"w": "2024-05-02"}, {"w": None}]
