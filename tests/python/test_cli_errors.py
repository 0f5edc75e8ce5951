"""Every failure of the command line is one line on standard error and a
documented exit status, never a traceback: damaged input of every codec,
output that cannot be written, a memory limit, a query that cannot be read;
and `validate` checks every file it can."""
import bz2
import gzip
import io
import lzma
import resource
import subprocess
import sys
import zlib
from unittest import mock

import pytest
import zstandard

from brindlex.cli.main import main

DOCUMENT = b"<r>" + b"".join(b"<item id='%d'><v>%x</v></item>" % (i, i * 7919) for i in range(3000)) + b"</r>"


def damaged(data):
    middle = bytearray(data)
    for at in range(len(data) // 2, len(data) // 2 + 16):
        middle[at] ^= 0x5A
    return bytes(middle)


CORRUPT = {
    "gzip damaged": damaged(gzip.compress(DOCUMENT)),
    "gzip cut": gzip.compress(DOCUMENT)[:-30],
    "bz2 damaged": damaged(bz2.compress(DOCUMENT)),
    "bz2 cut": bz2.compress(DOCUMENT)[:-30],
    "xz damaged": damaged(lzma.compress(DOCUMENT)),
    "xz cut": lzma.compress(DOCUMENT)[:-30],
    "zstd damaged": damaged(zstandard.ZstdCompressor().compress(DOCUMENT)),
    "zstd cut": zstandard.ZstdCompressor().compress(DOCUMENT)[:-30],
}

COMMANDS = {
    "query": ["query", "FILE", "//item/@id"],
    "validate": ["validate", "FILE"],
    "format": ["format", "FILE"],
    "stats": ["stats", "FILE"],
    "table": ["table", "FILE", "--rows", "//item"],
    "table, streamed": ["table", "-", "--rows", "//item"],
}


def run_main(args, stdin=b""):
    """(exit status, standard error) of `brindlex ARGS` run in this process:
    an exception escaping main is what a user would see as a traceback."""
    stdout, stderr = io.TextIOWrapper(io.BytesIO()), io.StringIO()
    with mock.patch.object(sys, "stdout", stdout), mock.patch.object(sys, "stderr", stderr), \
         mock.patch.object(sys, "stdin", io.TextIOWrapper(io.BytesIO(stdin))):
        status = main([str(arg) for arg in args])
    return status, stderr.getvalue()


def one_line(message):
    return message.count("\n") == 1 and message.startswith("brindlex: ")


@pytest.mark.parametrize("corrupt", CORRUPT)
@pytest.mark.parametrize("command", COMMANDS)
def test_damaged_input_is_one_line_and_exit_2(tmp_path, command, corrupt):
    path = tmp_path / "input.xml"
    path.write_bytes(CORRUPT[corrupt])
    args = [path if arg == "FILE" else arg for arg in COMMANDS[command]]
    status, message = run_main(args, stdin=CORRUPT[corrupt])
    assert status == 2 and one_line(message), message
    codec, fault = corrupt.split()
    assert f"the {codec} input {'ends early' if fault == 'cut' else 'is damaged'}" in message


def test_validate_checks_every_file_it_can_read(tmp_path):
    files = {"a.xml": b"<r><a/></r>", "bad.xz": CORRUPT["xz damaged"], "b.xml": b"<r><b></r>",
             "empty.xml": b"", "blank.xml": b" \n", "missing.xml": None}
    for name, data in files.items():
        if data is not None:
            (tmp_path / name).write_bytes(data)
    result = subprocess.run([sys.executable, "-m", "brindlex", "validate", *files], cwd=tmp_path,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 2
    assert result.stdout == ("b.xml: Mismatched tags: expected </b>, got </r>\n"
                             "b.xml: Unclosed tag: <r>\n"
                             "empty.xml: No element: the file holds no XML document\n"
                             "blank.xml: No element: the file holds no XML document\n")
    assert result.stderr.splitlines() == [
        "brindlex: cannot read bad.xz: the xz input is damaged: Corrupt input data",
        "brindlex: cannot read missing.xml: No such file or directory"]


@pytest.mark.parametrize("args", [
    ["query", "FILE", "//item[@id"],
    ["table", "FILE", "--rows", "//item[", "--column", "id=@id"],
    ["table", "FILE", "--rows", "//item", "--column", "x=foo::bar"],
    ["table", "-", "--rows", "//item", "--column", "x=foo::bar"],
], ids=["query", "table rows", "table column", "table, streamed"])
def test_a_query_that_cannot_be_read_is_refused_in_one_line(tmp_path, args):
    path = tmp_path / "input.xml"
    path.write_bytes(DOCUMENT)
    args = [path if arg == "FILE" else arg for arg in args]
    status, message = run_main(args, stdin=DOCUMENT)
    assert status == 2 and one_line(message), message
    assert "of the query" in message


@pytest.mark.parametrize("target", ["/dev/full", "file/under/a/file.csv", "missing/dir/out.csv"])
def test_output_that_cannot_be_written_is_one_line(tmp_path, target):
    path = tmp_path / "input.xml"
    path.write_bytes(DOCUMENT)
    (tmp_path / "file").write_bytes(b"")
    output = target if target.startswith("/") else tmp_path / target
    for source in (path, "-"):
        # --format: a name such as /dev/full does not tell the format.
        status, message = run_main(["table", source, "--rows", "//item", "-o", output,
                                    "--format", "csv"], stdin=DOCUMENT)
        assert status == 2 and one_line(message), message
        assert message.startswith(f"brindlex: cannot write {output}: ")


@pytest.mark.parametrize("command", COMMANDS)
def test_standard_output_on_a_full_device(tmp_path, command):
    path = tmp_path / "input.xml"
    path.write_bytes(DOCUMENT)
    args = [path if arg == "FILE" else arg for arg in COMMANDS[command]]
    if command == "validate":
        (tmp_path / "input.xml").write_bytes(DOCUMENT.replace(b"</item>", b"</x>"))
    with open("/dev/full", "wb") as full:
        result = subprocess.run([sys.executable, "-m", "brindlex", *map(str, args)],
                                input=DOCUMENT, stdout=full, stderr=subprocess.PIPE, timeout=120)
    message = result.stderr.decode()
    assert result.returncode == 2 and one_line(message), message
    assert message == "brindlex: cannot write standard output: No space left on device\n"


@pytest.fixture(scope="module")
def inflating_file(tmp_path_factory):
    """A small gzip file of 320 MB of XML, more than a parse fits in 1 GiB."""
    path = tmp_path_factory.mktemp("memory") / "large.xml.gz"
    compressor = zlib.compressobj(1, wbits=31)
    block = b"<a>x</a>" * (1 << 17)
    with open(path, "wb") as file:
        file.write(compressor.compress(b"<r>"))
        for _ in range(320):
            file.write(compressor.compress(block))
        file.write(compressor.compress(b"</r>") + compressor.flush())
    return path


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


@pytest.mark.parametrize("command", ["query", "format", "stats", "table"])
def test_running_out_of_memory_is_one_line(inflating_file, command):
    args = [inflating_file if arg == "FILE" else arg for arg in COMMANDS[command]]
    if command == "table":
        # Rows "//name" would stream the compressed file in bounded memory: these
        # rows read it whole.
        args[args.index("--rows") + 1] = "/r/a"
    result = subprocess.run([sys.executable, "-m", "brindlex", *map(str, args)],
                            capture_output=True, preexec_fn=limit_memory, timeout=300)
    assert (result.returncode, result.stderr.decode()) == (2, "brindlex: out of memory\n")
