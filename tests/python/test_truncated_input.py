"""Input cut short or damaged always raises, and only after every record that
is complete before the fault: each codec cut anywhere, wrong checksums, a cut
between records, and text that is not in its encoding; on one thread and on
two, with the same rows on every run."""
import bz2
import gzip
import io
import lzma
import os
import pickle
import subprocess
import sys
import zlib

import pytest
import zstandard

import brindlex
from brindlex.source_faults import SourceError

RECORDS = 3000
# Values of little redundancy, so that the compressed data is long enough to
# be cut inside at many places.
TEXT = ("<?xml version='1.0'?>\n<r>\n" + "".join(
    f"<item id='{i}'><v>{i * 2654435761 % 2 ** 32:x} {i * 40503 % 65521:x}</v></item>\n"
    for i in range(RECORDS)) + "</r>\n").encode()

# Each codec, and a decompressor that decodes as much of a cut stream as
# can be decoded: what the reader must have delivered before its error.
CODECS = {
    "gzip": (gzip.compress, lambda: zlib.decompressobj(31)),
    "bz2": (lambda data: bz2.compress(data, 1), bz2.BZ2Decompressor),
    "xz": (lzma.compress, lzma.LZMADecompressor),
    "zstd": (zstandard.ZstdCompressor(write_checksum=True).compress,
             lambda: zstandard.ZstdDecompressor().decompressobj()),
}
CUTS = 20
RUNS = 5


def ids_read(data, threads):
    """The ids of the records streamed from `data` before it raised, and what it raised."""
    ids = []
    try:
        for batch in brindlex.iter_batches(io.BytesIO(data), "item", {"id": "@id"},
                                           threads=threads, batch_rows=500):
            ids.extend(int(i) for i in batch.column("id").to_pylist())
    except Exception as error:
        return ids, error
    return ids, None


def same_on_every_run(data):
    """The one (ids, error) every run on one and on two threads gives."""
    results = {(tuple(ids), type(error), str(error))
               for threads in (1, 2) for _ in range(RUNS) for ids, error in [ids_read(data, threads)]}
    assert len(results) == 1, sorted((len(r[0]), r[2]) for r in results)
    ids, kind, message = results.pop()
    return list(ids), kind, message


@pytest.mark.parametrize("codec", CODECS)
def test_a_cut_anywhere_gives_the_complete_records_then_an_error(codec):
    compress, decompressor = CODECS[codec]
    data = compress(TEXT)
    for k in range(1, CUTS + 1):
        cut = data[:len(data) * k // (CUTS + 1)]
        complete = decompressor().decompress(cut).count(b"</item>")
        ids, kind, message = same_on_every_run(cut)
        assert ids == list(range(complete)), (k, len(ids), complete)
        assert kind is SourceError and f"the {codec} input ends early" in message
        with pytest.raises(SourceError, match="ends early"):
            brindlex.read_table(cut, "//item")


def flip(data, at):
    damaged = bytearray(data)
    damaged[at] ^= 0x01
    return bytes(damaged)


@pytest.mark.parametrize("codec, damage, all_records", [
    ("gzip", lambda data: flip(data, len(data) - 8), True),   # the CRC
    ("gzip", lambda data: flip(data, len(data) - 4), True),   # the length
    ("bz2", lambda data: flip(data, 10), False),              # the first block's CRC
    ("xz", lambda data: flip(data, len(data) - 12), False),   # the stream footer's CRC
    ("zstd", lambda data: flip(data, len(data) - 1), False),  # the content checksum
], ids=["gzip crc", "gzip length", "bz2 block crc", "xz footer crc", "zstd checksum"])
def test_a_wrong_checksum_raises_after_the_records_before_it(codec, damage, all_records):
    compress, _ = CODECS[codec]
    ids, kind, message = same_on_every_run(damage(compress(TEXT)))
    assert ids == list(range(len(ids)))
    if all_records:
        assert len(ids) == RECORDS
    assert kind is SourceError and f"the {codec} input is damaged" in message


@pytest.mark.parametrize("compress", [bytes, gzip.compress], ids=["plain", "gzip"])
def test_a_cut_between_records_raises_for_the_open_root(compress):
    cut = TEXT[:TEXT.index(b"<item id='1500'")]
    ids, kind, message = same_on_every_run(compress(cut))
    assert ids == list(range(1500))
    assert (kind, message) == (ValueError, "the input ends inside <r>")


def test_odd_length_utf16_keeps_every_record():
    ids, kind, message = same_on_every_run(TEXT.decode().encode("utf-16") + b"\0")
    assert ids == list(range(RECORDS))
    assert issubclass(kind, UnicodeDecodeError) and "truncated data" in message


def test_text_not_in_its_encoding_keeps_the_records_before_the_fault():
    declared = TEXT.replace(b"<?xml version='1.0'?>", b"<?xml version='1.0' encoding='windows-1251'?>")
    bad_at = declared.index(b"<item id='1200'>") + len(b"<item id='1200'><v>")
    data = declared[:bad_at] + b"\x98" + declared[bad_at:]  # no character in windows-1251
    ids, kind, message = same_on_every_run(data)
    assert ids == list(range(1200))
    assert issubclass(kind, UnicodeDecodeError) and message.endswith(f"at byte {bad_at}")
    # A Dask worker sends its error back pickled, with the distributed
    # package's way of pickling exceptions in place.
    import distributed  # noqa: F401

    _, error = ids_read(data, 1)
    assert str(pickle.loads(pickle.dumps(error))) == message


@pytest.mark.parametrize("streamed", [False, True], ids=["whole", "streamed"])
def test_a_failed_table_command_leaves_the_output_as_it_was(tmp_path, streamed):
    source = tmp_path / "cut.xml.gz"
    source.write_bytes(gzip.compress(TEXT)[:-100])
    made, kept = tmp_path / "new.parquet", tmp_path / "old.csv"
    kept.write_bytes(b"earlier output\n")
    for target in (made, kept):
        args = ["-", "--rows", "//item"] if streamed else [source, "--rows", "//item"]
        with open(source, "rb") as stdin:
            result = subprocess.run([sys.executable, "-m", "brindlex", "table", *map(str, args),
                                     "--format", "parquet", "-o", str(target)],
                                    stdin=stdin, capture_output=True, timeout=120)
        assert result.returncode == 2, result.stderr
        assert b"the gzip input ends early" in result.stderr
    assert not made.exists()
    assert kept.read_bytes() == b"earlier output\n"
    assert sorted(os.listdir(tmp_path)) == ["cut.xml.gz", "old.csv"]
