"""The `brindlex` command line, run as a separate process like a user would."""
import gzip
import json
import os
import pty
import re
import subprocess
import sys
from pathlib import Path

import pytest

CATALOG = (
    b'<catalog><item id="i1"><title>Notes</title><price>12.50</price></item>'
    b'<item id="i2"><title>Chart &amp; map</title><price>85</price></item></catalog>'
)


def brindlex(*args, stdin=b"", cwd=None, stderr=subprocess.PIPE):
    return subprocess.run(
        [sys.executable, "-m", "brindlex", *map(str, args)],
        input=stdin, stdout=subprocess.PIPE, stderr=stderr, cwd=cwd, timeout=120,
    )


def out(result):
    return result.stdout.decode("utf-8")


def err(result):
    return result.stderr.decode("utf-8")


@pytest.fixture
def catalog(tmp_path):
    path = tmp_path / "catalog.xml"
    path.write_bytes(CATALOG)
    return path


@pytest.mark.parametrize(
    "xpath, options, expected",
    [
        # Values are decoded as an XML processor reports them, or kept as written.
        ("//title", [], "Notes\nChart & map\n"),
        ("//title", ["--decode"], "Notes\nChart & map\n"),
        ("//title", ["--raw"], "Notes\nChart &amp; map\n"),
        ("//item[@id='i2']/price", [], "85\n"),
        ("//nothing", [], ""),
        # A union is in document order.
        ("//price | //title", [], "Notes\n12.50\nChart & map\n85\n"),
        ("//item", ["--count"], "2\n"),
        ("//nothing", ["--count"], "0\n"),
        # --xml writes each result as written, on one line; stored references
        # are not escaped again.
        ("//title", ["--xml"], "<title>Notes</title>\n<title>Chart &amp; map</title>\n"),
        ("//item[@id='i1']", ["--xml"],
         '<item id="i1"><title>Notes</title><price>12.50</price></item>\n'),
        # Each result's string value: an attribute's value, a text node's text.
        ("//item/@id", [], "i1\ni2\n"),
        ("//title/text()", [], "Notes\nChart & map\n"),
        ("//item[price > 50]/@id | //item[1]/title/text()", [], "Notes\ni2\n"),
        ("//item/@id", ["--xml"], 'id="i1"\nid="i2"\n'),
        ("//item/@id", ["--count"], "2\n"),
    ],
)
def test_query(catalog, xpath, options, expected):
    result = brindlex("query", catalog, xpath, *options)
    assert (result.returncode, out(result), err(result)) == (0, expected, "")


# A value that spans lines, one with a NUL-free tab, and an attribute.
MULTILINE = b'<r><p n="1">first line\r\nsecond &amp; last</p><p n="2">\tone</p></r>'


@pytest.mark.parametrize("xpath, options, expected", [
    ("//p", [], "first line\nsecond & last\n\tone\n"),
    ("//p", ["-0"], "first line\nsecond & last\0\tone\0"),
    ("//p", ["--null", "--raw"], "first line\r\nsecond &amp; last\0\tone\0"),
    ("//p", ["--json"], '["first line\\nsecond & last", "\\tone"]\n'),
    ("//p", ["--json", "--raw"], '["first line\\r\\nsecond &amp; last", "\\tone"]\n'),
    ("//p/@n | //p[2]/text()", ["--json", "--names"],
     '[{"name": "n", "value": "1"}, {"name": "n", "value": "2"}, {"name": null, "value": "\\tone"}]\n'),
    ("//nothing", ["--json"], "[]\n"),
    ("//p", ["--count", "-0"], "2\0"),
])
def test_query_gives_one_record_per_result(tmp_path, xpath, options, expected):
    path = tmp_path / "doc.xml"
    path.write_bytes(MULTILINE)
    result = brindlex("query", path, xpath, *options)
    assert (result.returncode, out(result), err(result)) == (0, expected, "")
    if "--json" in options:
        assert isinstance(json.loads(out(result)), list)


def test_query_names_need_json(catalog):
    result = brindlex("query", catalog, "//title", "--names")
    assert (result.returncode, out(result), err(result)) == (
        2, "", "brindlex: --names goes with --json\n")


@pytest.mark.parametrize("options", [[], ["--xml"], ["--count"]])
def test_query_that_cannot_be_read_completely_is_refused(catalog, options):
    result = brindlex("query", catalog, "//[", *options)
    assert (result.returncode, out(result)) == (2, "")
    assert err(result) == "brindlex: missing location step at position 2 of the query '//['\n"


def test_attribute_values_are_quoted_for_xml(tmp_path):
    path = tmp_path / "doc.xml"
    path.write_bytes(b"<r a='say \"hi\"' b=\"x &amp; y\"/>")
    result = brindlex("query", path, "//@*", "--xml")
    assert (result.returncode, out(result)) == (0, 'a="say &quot;hi&quot;"\nb="x &amp; y"\n')


def test_query_options_exclude_each_other(catalog):
    result = brindlex("query", catalog, "//item", "--xml", "--count")
    assert result.returncode == 2
    assert "not allowed with argument" in err(result)


FORMAT_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'


@pytest.mark.parametrize(
    "source, options, expected",
    [
        (b"<root><a>1</a><b></b></root>", [], "\n<root>\n  <a>1</a>\n  <b/>\n</root>\n"),
        (b"<root><a>1</a><b></b></root>", ["--compact"], "<root><a>1</a><b/></root>\n"),
        # An indented file keeps its indentation, once; --compact puts it on one line.
        (b"<root>\n  <a>1</a>\n  <!-- c -->\n</root>\n", [], "\n<root>\n  <a>1</a>\n  <!-- c -->\n</root>\n"),
        (b"<root>\n  <a>1</a>\n  <!-- c -->\n</root>\n", ["--compact"], "<root><a>1</a><!-- c --></root>\n"),
        (b"<root><a><b/></a></root>", ["--indent", "4"], "\n<root>\n    <a>\n        <b/>\n    </a>\n</root>\n"),
        # Mixed content stays as it is.
        (b"<p>\n  Some <b>bold</b> text\n</p>", ["--compact"], "<p>\n  Some <b>bold</b> text\n</p>\n"),
    ],
    ids=["indented", "compact", "already indented", "already indented, compact", "indent 4", "mixed"],
)
def test_format(tmp_path, source, options, expected):
    path = tmp_path / "doc.xml"
    path.write_bytes(source)
    result = brindlex("format", path, *options)
    assert (result.returncode, out(result), err(result)) == (0, FORMAT_DECLARATION + expected, "")


@pytest.mark.parametrize("width", ["-1", "two"])
def test_format_refuses_a_bad_indent(tmp_path, width):
    path = tmp_path / "doc.xml"
    path.write_bytes(b"<r/>")
    result = brindlex("format", path, "--indent", width)
    assert (result.returncode, out(result)) == (2, "")
    assert "not a number of spaces" in err(result)


def stats_of(result):
    return dict(line.split(":", 1) for line in out(result).splitlines())


@pytest.mark.parametrize(
    "xml, elements, max_depth, names",
    [
        (b"<r><a><b/><b/></a><c/></r>", 5, 3, 4),
        # Every top-level element counts, not only the first.
        (b"<a/><b><c><d/></c></b>", 4, 3, 4),
        (b"", 0, 0, 0),
        (b"just text", 0, 0, 0),
    ],
)
def test_stats(tmp_path, xml, elements, max_depth, names):
    path = tmp_path / "doc.xml"
    path.write_bytes(xml)
    result = brindlex("stats", path)
    assert result.returncode == 0, err(result)
    stats = {key: value.strip() for key, value in stats_of(result).items()}
    assert stats["size"] == f"{len(xml)} bytes"
    assert (stats["elements"], stats["max depth"], stats["distinct names"]) == (
        str(elements), str(max_depth), str(names))
    assert re.fullmatch(r"\d+\.\d{3} ms", stats["parse time"])


@pytest.mark.parametrize(
    "args, shown",
    [
        (["query", "-", "//title"], "Chart & map\n"),
        (["format", "-"], "<title>Notes</title>\n"),
        (["stats", "-"], "elements:       7\n"),
    ],
)
def test_standard_input_reads_like_a_file(catalog, args, shown):
    from_file = brindlex(*[catalog if arg == "-" else arg for arg in args])
    from_stdin = brindlex(*args, stdin=CATALOG)
    assert from_stdin.returncode == from_file.returncode == 0
    assert shown in out(from_stdin)
    assert without_parse_time(out(from_stdin)) == without_parse_time(out(from_file))


def without_parse_time(text):
    """The output of stats without the one line that differs between two runs."""
    return re.sub(r"parse time:.*", "", text)


@pytest.mark.parametrize(
    "files, expected_out, status",
    [
        ({"ok.xml": b"<a><b/></a>"}, "", 0),
        ({"bad.xml": b"<a><b></a>"},
         "bad.xml: Mismatched tags: expected </b>, got </a>\nbad.xml: Unclosed tag: <a>\n", 1),
        ({"ok.xml": b"<a/>", "open.xml": b"<a>", "stray.xml": b"</a>"},
         "open.xml: Unclosed tag: <a>\nstray.xml: End tag </a> without matching start tag\n", 1),
        # Names that are not UTF-8 are shown escaped, not refused.
        ({"latin1.xml": "<café><b></café>".encode("latin-1")},
         "latin1.xml: Mismatched tags: expected </b>, got </caf\\xe9>\n"
         "latin1.xml: Unclosed tag: <caf\\xe9>\n", 1),
    ],
)
def test_validate(tmp_path, files, expected_out, status):
    for name, content in files.items():
        (tmp_path / name).write_bytes(content)
    result = brindlex("validate", *files, cwd=tmp_path)
    # Not a terminal, so no progress bar on standard error.
    assert (result.returncode, out(result), err(result)) == (status, expected_out, "")


def test_validate_names_standard_input(tmp_path):
    result = brindlex("validate", "-", stdin=b"<a>")
    assert (result.returncode, out(result)) == (1, "<stdin>: Unclosed tag: <a>\n")


def test_validate_keeps_argument_order_over_many_files(tmp_path):
    # Enough files to be spread over worker processes; the big first ones finish last.
    names = [f"f{i}.xml" for i in range(12)]
    for i, name in enumerate(names):
        filler = b"<x/>" * (200_000 if i < 2 else 1)
        (tmp_path / name).write_bytes(b"<r>" + filler + f"<e{i}>".encode())
    result = brindlex("validate", *names, cwd=tmp_path)
    expected = "".join(f"f{i}.xml: Unclosed tag: <e{i}>\nf{i}.xml: Unclosed tag: <r>\n"
                       for i in range(12))
    assert (result.returncode, out(result)) == (1, expected)


def test_validate_goes_on_past_an_unreadable_file(tmp_path):
    (tmp_path / "bad.xml").write_bytes(b"<a>")
    result = brindlex("validate", "missing.xml", "bad.xml", cwd=tmp_path)
    assert result.returncode == 2
    assert out(result) == "bad.xml: Unclosed tag: <a>\n"
    assert err(result) == "brindlex: cannot read missing.xml: No such file or directory\n"


def test_validate_shows_progress_only_on_a_terminal(tmp_path):
    for name in ("a.xml", "b.xml", "c.xml"):
        (tmp_path / name).write_bytes(b"<a/>")
    controller, terminal = pty.openpty()
    try:
        result = brindlex("validate", "a.xml", "b.xml", "c.xml", cwd=tmp_path, stderr=terminal)
        os.close(terminal)
        terminal = None
        shown = read_all(controller)
    finally:
        os.close(controller)
        if terminal is not None:
            os.close(terminal)
    assert result.returncode == 0
    assert "3/3 files" in shown


def read_all(fd):
    chunks = []
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # Linux reports the closed far end of a pty as EIO
            break
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks).decode("utf-8")


@pytest.mark.parametrize("args", [["query", "{}", "//a"], ["format", "{}"], ["stats", "{}"],
                                  ["validate", "{}"]])
@pytest.mark.parametrize("target, reason", [("missing.xml", "No such file or directory"),
                                            (".", "Is a directory")])
def test_unreadable_file_is_one_line_and_status_2(tmp_path, args, target, reason):
    result = brindlex(*[arg.format(target) for arg in args], cwd=tmp_path)
    assert result.returncode == 2
    assert out(result) == ""
    assert err(result) == f"brindlex: cannot read {target}: {reason}\n"


@pytest.mark.parametrize("command", [["query", "{}", "//a"], ["format", "{}"],
                                     ["table", "{}", "--rows", "//a"]])
@pytest.mark.parametrize("compress, where", [(bytes, "at byte 9"),
                                             (gzip.compress, "at byte 9 of its decompressed text")],
                         ids=["plain", "gzip"])
def test_text_that_is_not_utf8_is_reported_where_it_is_in_the_file(tmp_path, command, compress,
                                                                   where):
    # Latin-1 bytes, in a text run and in a tag name; the first one is the
    # fourth byte of its cell, the tenth of the file.
    (tmp_path / "latin1.xml").write_bytes(compress("<r><a>café</a><é></r>".encode("latin-1")))
    result = brindlex(*[arg.format("latin1.xml") for arg in command], cwd=tmp_path)
    assert result.returncode == 2
    assert err(result) == f"brindlex: cannot read latin1.xml as UTF-8: invalid continuation byte {where}\n"


@pytest.mark.parametrize("args", [[], ["frobnicate"], ["query", "only-a-file.xml"],
                                  ["validate"], ["format", "a.xml", "--pretty"]])
def test_bad_usage_exits_2(args):
    result = brindlex(*args)
    assert result.returncode == 2
    assert "usage: brindlex" in err(result)
    assert "Traceback" not in err(result)


@pytest.mark.parametrize("command", ["query", "validate", "format", "stats", "table"])
def test_every_command_has_help(command):
    result = brindlex(command, "--help")
    assert result.returncode == 0
    assert out(result).startswith(f"usage: brindlex {command}")


def test_console_script_is_installed(catalog):
    script = Path(sys.executable).parent / "brindlex"
    result = subprocess.run([script, "query", catalog, "//item", "--count"],
                            capture_output=True, timeout=120)
    assert (result.returncode, result.stdout) == (0, b"2\n")
