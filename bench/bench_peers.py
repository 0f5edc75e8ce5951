"""Brindlex side by side with the fastest peers from PyPI, in one run.

    python bench/bench_peers.py [--stream-mb MB] [--rounds N] [--fresh-runs N] [--only ROWS]
                                [--other-build DIR] [--quick]

Rows, each a median of paired rounds (the two or three sides take turns in
every round, so that drifts of the machine's speed favour none of them):

1. `brindlex.parse(bytes)` against pugixml's `XMLDocument.load_buffer`, and the
   same node count by XPath (`count(...)` evaluated by each), on
   iso_639-3.xml (Debian's iso-codes), freedesktop.org.xml (shared-mime-info),
   GLib-2.0.gir and Gio-2.0.gir (libgirepository1.0-dev; paths from dpkg -L)
   and the 20 MB auction catalogue of gen_docs.py; with MB/s.
2. `brindlex.read_table` against xml2arrow (a YAML mapping of the same
   columns) on iso_639-3.xml and a 100 MB file of attribute-heavy records;
   every cell is checked equal (both decode references) before the timing.
3. `iter_batches(threads=2)` against lxml `iterparse` with `clear()` on a
   1 GB record file (bench/data, git-ignored; `--stream-mb` for a smaller
   one), each run in a fresh child process that reports its time, rows,
   sampled rows (checked equal) and peak resident memory (VmHWM: getrusage's
   ru_maxrss carries over the peak of the parent the child was forked from).
4. The first `read_table` of a fresh process against the warm speed of the
   same process (its later calls), on the 20 MB catalogue: a fresh child per
   run, back to back and after a few seconds idle (the kernel hands freed
   memory back to the host after about two seconds on the machines this runs
   on, so that idle time makes the next process's memory colder). With
   `--other-build DIR` (another build installed by `pip install --target
   DIR`), its processes take turns with this build's, for before and after.
5. Parse plus a full walk (name, attributes and text of every element)
   against lxml and rxml on every file of row 1 and the record file of
   row 2. Brindlex's `text` and lxml's `itertext()` joined are the
   element's whole string value; rxml's `text`,
   the only text it gives, is the element's own text runs, which is less
   work. rxml reads a `str` (decoded outside the timing).

`--only parse,tables,stream,first,walk` runs some of the rows. Results go to
bench/results/peers.md; a run with any option writes bench/data/peers-partial.md.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from importlib.metadata import version
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))

import pyarrow as pa  # noqa: E402
import rxml  # noqa: E402
import xml2arrow  # noqa: E402
from lxml import etree  # noqa: E402
from pugixml import pugi  # noqa: E402

import brindlex  # noqa: E402
import bench_stream  # noqa: E402
from bench_parse_threads import on_one_cpu  # noqa: E402
from gen_docs import attribute_heavy, auction_catalogue  # noqa: E402
from suite import (MB, RESULTS_DIR, DATA_DIR, generated_document, interleaved_medians,  # noqa: E402
                   lxml_parser, versions, walk_brindlex, walk_etree)

# Real files: (Debian package, file name, an XPath node-set to count).
DEBIAN_FILES = [
    ("iso-codes", "iso_639-3.xml", "//*[@scope='I']"),
    ("shared-mime-info", "freedesktop.org.xml", "//*[@type]"),
    ("libgirepository1.0-dev", "GLib-2.0.gir", "//*[@name]"),
    ("libgirepository1.0-dev", "Gio-2.0.gir", "//*[@name]"),
]
CATALOGUE_QUERY = "//item[@featured]"
RECORD_ATTRIBUTES = 24  # attribute_heavy's default
FIRST_TOUCH_CALLS = 6  # read_table calls per fresh process: the first, then warm ones
IDLE_SECONDS = 3.0
SECTIONS = {
    "parse": "Parsing: brindlex.parse against pugixml",
    "tables": "Tables: brindlex.read_table against xml2arrow",
    "stream": "Streaming: iter_batches against lxml iterparse",
    "first": "The first read_table of a fresh process",
    "walk": "Parse and walk every element: against lxml and rxml",
}


# What the sections measure against the goals they serve: (goal, subject,
# needed, measured, met). Filled as the sections run, written first.
TARGETS = []


def check_target(goal, subject, needed, measured, at_least=True, unit="x"):
    met = measured >= needed if at_least else measured <= needed
    TARGETS.append((goal, subject, f"{'>=' if at_least else '<'} {needed:g}{unit}",
                    f"{measured:.2f}{unit}", met))


def target_rows():
    lines = ["| Goal | On | Needed | Measured | Met |", "|---|---|---:|---:|---|"]
    for goal, subject, needed, measured, met in TARGETS:
        lines.append(f"| {goal} | {subject} | {needed} | {measured} | {'yes' if met else 'no'} |")
    return lines


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


# ---------------------------------------------------------------- files

def debian_file(package, name):
    """The path of `name` among the files of the installed Debian package."""
    listed = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True)
    for line in listed.stdout.splitlines():
        if line.endswith("/" + name):
            return Path(line)
    sys.exit(f"{name} not found: install the Debian package {package} (bench/run.sh does)")


def documents(quick):
    """(label, path, XPath node-set) of every document of rows 1 and 5."""
    docs = [(name, debian_file(package, name), query) for package, name, query in DEBIAN_FILES]
    size = 2 * MB if quick else 20 * MB
    path = generated_document(f"auction {size // MB} MB", auction_catalogue, size)
    docs.append((f"auction {size // MB} MB", path, CATALOGUE_QUERY))
    return docs


# ---------------------------------------------------------------- timing

def ms(seconds):
    return f"{seconds * 1e3:,.1f}"


def ratio(theirs, ours):
    return f"{theirs / ours:.2f}x"


def throughput(nbytes, seconds):
    return f"{nbytes / seconds / 1e9:.2f} GB/s" if nbytes / seconds >= 1e9 else \
        f"{nbytes / seconds / 1e6:,.0f} MB/s"


# ---------------------------------------------------------------- 1. parse

def pugixml_load(data):
    doc = pugi.XMLDocument()
    result = doc.load_buffer(data, len(data))
    if not result:
        raise ValueError(f"pugixml: {result.description()}")
    return doc


def parse_rows(docs, rounds):
    lines = ["| Document | Size | brindlex.parse ms | pugixml load_buffer ms | pugixml/brindlex "
             "| brindlex speed | count() by XPath: brindlex ms | pugixml ms | pugixml/brindlex |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for label, path, query in docs:
        data = path.read_bytes()
        counting = f"count({query})"
        ours, theirs = brindlex.parse(data), pugixml_load(data)
        compiled = pugi.XPathQuery(counting)
        expected = brindlex.evaluate(ours, counting)
        if expected != compiled.evaluate_number(theirs) or expected == 0:
            sys.exit(f"{label}: {counting} gives {expected} and {compiled.evaluate_number(theirs)}")
        parse = interleaved_medians({"brindlex": lambda: brindlex.parse(data),
                        "pugixml": lambda: pugixml_load(data)}, rounds)
        xpath = interleaved_medians({"brindlex": lambda: brindlex.evaluate(ours, counting),
                        "pugixml": lambda: compiled.evaluate_number(theirs)}, rounds)
        check_target("parse >= 3x pugixml load_buffer", label, 3, parse["pugixml"] / parse["brindlex"])
        lines.append(
            f"| {label} | {len(data) / MB:.1f} MB | {ms(parse['brindlex'])} | {ms(parse['pugixml'])} "
            f"| {ratio(parse['pugixml'], parse['brindlex'])} | {throughput(len(data), parse['brindlex'])} "
            f"| {ms(xpath['brindlex'])} | {ms(xpath['pugixml'])} "
            f"| {ratio(xpath['pugixml'], xpath['brindlex'])} |")
        log(lines[-1])
    label, path, _ = docs[-1]
    one_thread = one_thread_parse_seconds(path.read_bytes(), rounds)
    check_target("parse on one thread >= 2.5 GB/s", label, 2.5, path.stat().st_size / one_thread / 1e9,
                 unit=" GB/s")
    lines.append("")
    lines.append(f"One thread: `parse(bytes)` of {label} with the calling thread pinned to one CPU (a thread "
                 f"that may use one CPU parses alone): {ms(one_thread)} ms, "
                 f"{throughput(path.stat().st_size, one_thread)}.")
    lines.append("")
    lines.append(f"XPath: `count(Q)` with Q `{DEBIAN_FILES[0][2]}` (iso), `{DEBIAN_FILES[1][2]}` (mime), "
                 f"`{DEBIAN_FILES[2][2]}` (gir), `{CATALOGUE_QUERY}` (auction); each side's count is "
                 "checked equal and non-zero first. pugixml parses with its defaults "
                 "(`PARSE_DEFAULT`: no comments or processing instructions kept); Brindlex keeps them.")
    return lines


def one_thread_parse_seconds(data, rounds):
    """Median parse time with this thread pinned to one of its CPUs."""
    with on_one_cpu():
        brindlex.parse(data)
        times = []
        for _ in range(rounds):
            start = time.perf_counter()
            brindlex.parse(data)
            times.append(time.perf_counter() - start)
    return statistics.median(times)


# ---------------------------------------------------------------- 2. tables

def xml2arrow_parser(root, row, columns):
    """An xml2arrow parser for one table of string columns, each the
    attribute `columns[name]` ("@attr") of the `row` children of `root`."""
    fields = "".join(
        f"      - name: {name}\n        xml_path: /{root}/{row}/{query}\n"
        f"        data_type: Utf8\n        nullable: true\n"
        for name, query in columns.items())
    config = f"tables:\n  - name: rows\n    xml_path: /{root}\n    levels: []\n    fields:\n{fields}"
    with tempfile.NamedTemporaryFile("w", suffix=".yaml", delete=False) as f:
        f.write(config)
    return xml2arrow.XmlToArrowParser(f.name)


def table_cases(quick):
    iso = debian_file("iso-codes", "iso_639-3.xml")
    inferred = brindlex.read_table(iso, "//iso_639_3_entry")
    iso_columns = {name: "@" + name for name in inferred.column_names}
    size = 4 * MB if quick else 100 * MB
    records = generated_document(f"records {size // MB} MB", attribute_heavy, size)
    record_columns = {"id": "@id", **{f"a{k}": f"@a{k}" for k in range(RECORD_ATTRIBUTES)}}
    return [("iso_639-3.xml", iso, "iso_639_3_entries", "iso_639_3_entry", iso_columns),
            (f"records {size // MB} MB", records, "records", "record", record_columns)]


def table_rows(cases, rounds):
    lines = ["| Document | Size | Rows x columns | brindlex.read_table ms | xml2arrow ms "
             "| xml2arrow/brindlex | brindlex speed |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for label, path, root, row, columns in cases:
        data = path.read_bytes()
        peer = xml2arrow_parser(root, row, columns)
        ours = brindlex.read_table(data, "//" + row, columns)
        theirs = pa.Table.from_batches([peer.parse(data)["rows"]])
        for name in columns:
            if ours.column(name).to_pylist() != theirs.column(name).to_pylist():
                sys.exit(f"{label}: column {name} differs between brindlex and xml2arrow")
        times = interleaved_medians({"brindlex": lambda: brindlex.read_table(data, "//" + row, columns),
                        "xml2arrow": lambda: peer.parse(data)}, rounds)
        check_target("read_table >= 5x xml2arrow", label, 5, times["xml2arrow"] / times["brindlex"])
        lines.append(
            f"| {label} | {len(data) / MB:.1f} MB | {ours.num_rows:,} x {ours.num_columns} "
            f"| {ms(times['brindlex'])} | {ms(times['xml2arrow'])} "
            f"| {ratio(times['xml2arrow'], times['brindlex'])} "
            f"| {throughput(len(data), times['brindlex'])} |")
        log(lines[-1])
    lines.append("")
    lines.append("Columns: every attribute of the row element, as strings; both sides read bytes in "
                 "memory, and every cell of every column was checked equal (decoded) first.")
    return lines


# ---------------------------------------------------------------- 3. streaming

def status_bytes(field):
    """A memory figure of this process from /proc/self/status ("VmRSS", "VmHWM")."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"{field} missing from /proc/self/status")


def child_stream(reader, path):
    """In a fresh process: stream the file, print time, rows, sample, peak RSS
    and what the streaming added to the resident memory of the process."""
    start_rss = status_bytes("VmRSS")
    records = json.loads(Path(str(path) + ".json").read_text())["records"]
    stride = bench_stream.sample_stride(records)
    if reader == "brindlex":
        seconds, count, sample = bench_stream.brindlex_rows(str(path), stride, threads=2)
    else:
        seconds, count, sample = bench_stream.lxml_rows(path, stride)
    # VmHWM, the peak of this process's own memory: getrusage's ru_maxrss
    # would carry over that of the parent it was forked from.
    peak = status_bytes("VmHWM")
    print(json.dumps({"seconds": seconds, "rows": count, "sample": sample, "peak": peak,
                      "added": peak - start_rss}))


def in_child(*args, build=None):
    """Runs this script's child mode in a fresh interpreter; with `build`, a
    folder holding another installed build of brindlex, that one imported."""
    env = None
    if build is not None:
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [str(build), os.environ.get("PYTHONPATH")])))
    out = subprocess.run([sys.executable, __file__, "--child", *map(str, args)],
                         check=True, capture_output=True, text=True, env=env)
    return json.loads(out.stdout)


def stream_rows(megabytes, rounds):
    path, facts = bench_stream.record_file(megabytes * MB)
    bench_stream.warm(path)
    runs = {"brindlex": [], "lxml": []}
    for _ in range(rounds):
        for reader in runs:
            runs[reader].append(in_child("stream", reader, path))
    ours, theirs = runs["brindlex"][0], runs["lxml"][0]
    if (ours["rows"], ours["sample"]) != (theirs["rows"], theirs["sample"]):
        sys.exit("streaming: brindlex and lxml give different rows")
    seconds = {reader: statistics.median(r["seconds"] for r in results) for reader, results in runs.items()}
    peak = {reader: statistics.median(r["peak"] for r in results) for reader, results in runs.items()}
    added = {reader: statistics.median(r["added"] for r in results) for reader, results in runs.items()}
    subject = f"{facts['bytes'] / MB:,.0f} MB records"
    check_target("iter_batches on two threads >= 1 GB/s", subject, 1,
                 facts["bytes"] / seconds["brindlex"] / 1e9, unit=" GB/s")
    check_target("iter_batches >= 40x lxml iterparse", subject, 40, seconds["lxml"] / seconds["brindlex"])
    check_target("iter_batches peak RSS < 300 MB", subject, 300, peak["brindlex"] / MB, at_least=False,
                 unit=" MB")
    lines = ["| Reader | File | Rows | Time s | Speed | Peak RSS of the process | Added by streaming |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for reader, label in (("brindlex", "brindlex.iter_batches(threads=2)"),
                          ("lxml", "lxml iterparse + clear()")):
        lines.append(f"| {label} | {facts['bytes'] / MB:,.0f} MB | {facts['records']:,} "
                     f"| {seconds[reader]:.2f} | {throughput(facts['bytes'], seconds[reader])} "
                     f"| {peak[reader] / MB:,.0f} MB | {added[reader] / MB:,.0f} MB |")
        log(lines[-1])
    lines.append("")
    lines.append(f"lxml/brindlex time: {ratio(seconds['lxml'], seconds['brindlex'])}; "
                 f"{rounds} paired rounds, each reader in a fresh process per round (peak RSS from "
                 "VmHWM there, interpreter and the benchmark's imports included; added: that peak less "
                 "the resident memory before the file was opened); the row counts and every "
                 f"{bench_stream.sample_stride(facts['records']):,}-th row checked equal. "
                 f"Columns: {', '.join(bench_stream.COLUMNS)}.")
    return lines


# ---------------------------------------------------------------- 4. first touch

def child_first_touch(path):
    """In a fresh process: the first read_table, then warm calls."""
    data = Path(path).read_bytes()
    seconds = []
    for _ in range(FIRST_TOUCH_CALLS):
        start = time.perf_counter()
        table = brindlex.read_table(data, "//item")
        seconds.append(time.perf_counter() - start)
        del table
    print(json.dumps({"first": seconds[0], "warm": statistics.median(seconds[1:])}))


def first_touch_rows(path, runs, other_build):
    """Fresh processes back to back, then each after idle time; with
    `other_build`, that build's processes take turns with this one's."""
    size = path.stat().st_size
    builds = {"this build": None}
    if other_build is not None:
        builds[f"build in {other_build}"] = other_build
    lines = ["| Fresh processes | Build | First read_table ms | Warm read_table ms (same process) "
             "| First speed | Warm speed | First/warm speed |",
             "|---|---|---:|---:|---:|---:|---:|"]
    for label, idle in (("back to back", 0.0), (f"after {IDLE_SECONDS:.0f} s idle", IDLE_SECONDS)):
        results = {name: [] for name in builds}
        for _ in range(runs):
            for name, build in builds.items():
                time.sleep(idle)
                results[name].append(in_child("first", path, build=build))
        for name, runs_of_build in results.items():
            build = builds[name]
            first = statistics.median(r["first"] for r in runs_of_build)
            warm = statistics.median(r["warm"] for r in runs_of_build)
            if build is None:
                check_target("first read_table of a process >= 0.7x warm speed", label, 0.7, warm / first)
            lines.append(f"| {label} | {name} | {ms(first)} | {ms(warm)} | {throughput(size, first)} "
                         f"| {throughput(size, warm)} | {warm / first:.2f} |")
            log(lines[-1])
    lines.append("")
    lines.append(f"`read_table(bytes, \"//item\")` (inferred columns) on {path.name} ({size / MB:.0f} MB); "
                 f"median of {runs} fresh processes each, the builds taking turns; warm is the median of "
                 f"calls 2 to {FIRST_TOUCH_CALLS} in the same process. Each child imports pyarrow before "
                 "the timing starts: its import, about 120 ms, is no part of the call. Memory freed by a process goes "
                 "back to the host after about two seconds on this machine, so that the idle rows start "
                 "from cold memory.")
    return lines


# ---------------------------------------------------------------- 5. walks

def walk_documents(docs, quick):
    """The files of row 1 and the record file of row 2: many attributes per
    element, few elements."""
    size = 4 * MB if quick else 100 * MB
    records = generated_document(f"records {size // MB} MB", attribute_heavy, size)
    return docs + [(f"records {size // MB} MB", records, None)]


def walk_rows(docs, rounds):
    lines = ["| Document | Elements | brindlex ms | lxml ms | lxml/brindlex | rxml ms | rxml/brindlex |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for label, path, _ in docs:
        data = path.read_bytes()
        text = data.decode("utf-8")
        root_name = brindlex.parse(data).root.name
        counts = {walk_brindlex(brindlex.parse(data).root),
                  walk_etree(etree.fromstring(data, lxml_parser()))}
        if len(counts) != 1:
            sys.exit(f"{label}: brindlex and lxml walk different elements: {counts}")
        # rxml's nodes have the members Brindlex's Elements have: name,
        # attrs, text and children, so the one walk reads both.
        rxml_count = walk_brindlex(rxml.read_string(text, root_name))
        times = interleaved_medians({
            "brindlex": lambda: walk_brindlex(brindlex.parse(data).root),
            "lxml": lambda: walk_etree(etree.fromstring(data, lxml_parser())),
            "rxml": lambda: walk_brindlex(rxml.read_string(text, root_name)),
        }, rounds)
        check_target("parse + full walk >= 2x lxml", label, 2, times["lxml"] / times["brindlex"])
        count = counts.pop()
        note = "" if rxml_count == count else f" (rxml: {rxml_count:,})"
        lines.append(f"| {label} | {count:,}{note} | {ms(times['brindlex'])} | {ms(times['lxml'])} "
                     f"| {ratio(times['lxml'], times['brindlex'])} | {ms(times['rxml'])} "
                     f"| {ratio(times['rxml'], times['brindlex'])} |")
        log(lines[-1])
    lines.append("")
    lines.append("Parse included. Brindlex and lxml read the name, the attributes as a dict and the "
                 "whole string value (`text`; `\"\".join(itertext())`) of every element; rxml reads its "
                 "`name`, `attrs` and `text`, the element's own text runs only (the only text it gives).")
    return lines


# ---------------------------------------------------------------- main

def header():
    facts = versions()
    facts.pop("Google Benchmark", None)
    facts["pugixml"] = f"{version('pugixml')} (PyPI binding)"
    facts["xml2arrow"] = version("xml2arrow")
    facts["rxml"] = version("rxml")
    facts["pyarrow"] = pa.__version__
    return [f"- {key}: {value}" for key, value in facts.items()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="small files and few rounds")
    parser.add_argument("--stream-mb", type=int, help="size of the streamed file in MB (default 1000)")
    parser.add_argument("--rounds", type=int, help="paired rounds per row (default 7)")
    parser.add_argument("--fresh-runs", type=int, help="fresh processes per first-touch row (default 9)")
    parser.add_argument("--other-build", type=Path, metavar="DIR",
                        help="a folder with another build of brindlex installed (pip install --target "
                             "DIR), timed in turns with this one in the first-touch rows")
    parser.add_argument("--only", help="comma-separated sections to run: " + ", ".join(SECTIONS))
    args = parser.parse_args()
    chosen = args.only.split(",") if args.only else list(SECTIONS)
    if not set(chosen) <= set(SECTIONS):
        sys.exit(f"--only takes {', '.join(SECTIONS)}")
    rounds = args.rounds or (3 if args.quick else 7)
    stream_mb = args.stream_mb or (50 if args.quick else 1000)
    fresh_runs = args.fresh_runs or (3 if args.quick else 9)

    docs = documents(args.quick)
    run = {
        "parse": lambda: parse_rows(docs, rounds),
        "tables": lambda: table_rows(table_cases(args.quick), rounds),
        "stream": lambda: stream_rows(stream_mb, min(rounds, 3)),
        "first": lambda: first_touch_rows(docs[-1][1], fresh_runs, args.other_build),
        "walk": lambda: walk_rows(walk_documents(docs, args.quick), rounds),
    }
    sections = [(SECTIONS[name], run[name]()) for name in chosen]
    out = ["# Brindlex against its peers", "",
           "Made by `" + " ".join(["bench/bench_peers.py"] + sys.argv[1:]) + "`; times are medians of paired "
           f"rounds ({rounds} unless said), MB = 10^6 bytes.", ""] + header()
    out += ["", "## Goals", ""] + target_rows()
    for title, lines in sections:
        out += ["", f"## {title}", ""] + lines
    partial = args.quick or args.only or args.stream_mb or args.rounds or args.fresh_runs
    target = (DATA_DIR / "peers-partial.md") if partial else (RESULTS_DIR / "peers.md")
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text("\n".join(out) + "\n", encoding="utf-8")
    log(f"written to {target}")


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--child":
        if sys.argv[2] == "stream":
            child_stream(sys.argv[3], sys.argv[4])
        else:
            child_first_touch(sys.argv[3])
    else:
        main()
