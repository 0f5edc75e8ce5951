"""Streaming records with brindlex.iter_batches, side by side with its peers.

Makes record-shaped files once under bench/data (git-ignored; existing ones
are reused): auction `<item>` records written block after block with fresh
ids, about 1 GB, 2 GB and 10 GB, a 200 MB prefix of them, and a gzip (level 1)
of about 5 GB of the same XML. Then, in this one run:

- iter_batches against lxml `iterparse(path, tag="item")` with
  `elem.clear(keep_tail=True)` and the preceding siblings deleted, building the
  same rows, and against `pandas.read_xml(path, iterparse=..., dtype=str)`, on
  the 2 GB file: times, and the rows compared (counts and a sample). pandas is
  first timed on the prefix; if that predicts more than --pandas-budget
  seconds for the 2 GB file, its figure is the prefix's, scaled by size.
- Peak resident memory (VmHWM) of a fresh process streaming the 1 GB and the
  10 GB files, dropping each batch.
- threads=2 against threads=1 on the 2 GB file.
- Streaming with threads=1 against read_table of the 1 GB file's bytes in
  memory.
- The gzip file through iter_batches against `gzip -dc FILE > /dev/null`.

Every reader gets the same columns, the record's attributes and leaf
children; Brindlex decodes references (decode=True) as lxml does. Files are
read once before they are timed, so the timings are from the page cache, but
for the memory runs, which read the files as they come.
MB = 10^6 bytes; MB/s is of uncompressed XML. Results go to
bench/results/stream.md (with --quick: small files, and bench/data/stream-quick.md).

    .venv/bin/python bench/bench_stream.py [--quick] [--pandas-budget SECONDS]
"""
import argparse
import io
import json
import math
import os
import random
import statistics
import subprocess
import sys
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))

import brindlex  # noqa: E402
import pandas  # noqa: E402
import pyarrow  # noqa: E402
from lxml import etree  # noqa: E402

import gen_docs  # noqa: E402
from suite import versions  # noqa: E402

MB = 1_000_000
DATA_DIR = BENCH / "data"
RESULTS_DIR = BENCH / "results"

# The sizes of the files: full run and --quick.
SIZES = {
    "full": {"small": 1000 * MB, "medium": 2000 * MB, "large": 10000 * MB,
             "prefix": 200 * MB, "gzip": 5000 * MB},
    "quick": {"small": 20 * MB, "medium": 40 * MB, "large": 200 * MB,
              "prefix": 4 * MB, "gzip": 100 * MB},
}
RECORDS_PER_BLOCK = 4000
ROOT_OPEN = b'<?xml version="1.0" encoding="UTF-8"?>\n<site>\n<regions>\n'
ROOT_CLOSE = b"</regions>\n</site>\n"

# A record's attributes and leaf children: what every reader extracts.
COLUMNS = {"id": "@id", "featured": "@featured", "location": "location",
           "quantity": "quantity", "name": "name", "payment": "payment",
           "shipping": "shipping", "category": "incategory/@category"}
TEXT_CHILDREN = frozenset(("location", "quantity", "name", "payment", "shipping"))
SAMPLES = 2000  # rows compared between the readers


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


# ---------------------------------------------------------------- files

def block_segments():
    """A block of generated <item> records as the byte strings around their
    ids: the ids go between consecutive segments."""
    rng = random.Random(1)
    heads, tails = [], []
    for _ in range(RECORDS_PER_BLOCK):
        head, tail = gen_docs._item(rng, "\0").encode("utf-8").split(b"\0")
        heads.append(head)
        tails.append(tail)
    return [heads[0]] + [tails[i] + heads[i + 1] for i in range(len(heads) - 1)] + [tails[-1]]


def write_records(out, target_bytes):
    """Writes a document of records of about `target_bytes` to `out`; returns
    (bytes, records). The same target always gives the same bytes, and a
    smaller target a prefix of the records of a larger one."""
    segments = block_segments()
    parts = [b""] * (2 * len(segments) - 1)
    parts[0::2] = segments
    written = out.write(ROOT_OPEN)
    records = 0
    while written + len(ROOT_CLOSE) < target_bytes:
        parts[1::2] = [b"%d" % n for n in range(records, records + RECORDS_PER_BLOCK)]
        written += out.write(b"".join(parts))
        records += RECORDS_PER_BLOCK
    written += out.write(ROOT_CLOSE)
    return written, records


def record_file(target_bytes, compressed=False):
    """The path of the generated file and its facts ({"bytes", "records"},
    bytes uncompressed), made unless it exists."""
    name = f"stream-items-{target_bytes // MB}MB.xml" + (".gz" if compressed else "")
    path = DATA_DIR / name
    facts_path = DATA_DIR / (name + ".json")
    if path.exists() and facts_path.exists():
        return path, json.loads(facts_path.read_text())
    DATA_DIR.mkdir(parents=True, exist_ok=True)
    part = path.with_name(name + ".part")
    log(f"writing {path.name}")
    start = time.perf_counter()
    with open(part, "wb") as f:
        if compressed:
            gzip = subprocess.Popen(["gzip", "-1", "-c"], stdin=subprocess.PIPE, stdout=f)
            written, records = write_records(gzip.stdin, target_bytes)
            gzip.stdin.close()
            if gzip.wait() != 0:
                raise SystemExit(f"gzip failed writing {path}")
        else:
            written, records = write_records(f, target_bytes)
    os.replace(part, path)
    facts = {"bytes": written, "records": records}
    facts_path.write_text(json.dumps(facts))
    log(f"  {written / MB:,.0f} MB, {records:,} records in {time.perf_counter() - start:.0f} s")
    return path, facts


def warm(path):
    """Reads the file once, so that the timings start from the page cache."""
    with open(path, "rb", buffering=0) as f:
        while f.read(16 << 20):
            pass


# ---------------------------------------------------------------- readers

def sample_stride(records):
    return max(1, records // SAMPLES)


def brindlex_rows(source, stride, threads):
    """Streams the rows; returns (seconds, row count, every stride-th row)."""
    start = time.perf_counter()
    count = 0
    sample = []
    for batch in brindlex.iter_batches(source, "item", COLUMNS, decode=True, threads=threads):
        first = -count % stride
        if first < batch.num_rows:
            sample.extend(batch.take(list(range(first, batch.num_rows, stride))).to_pylist())
        count += batch.num_rows
    return time.perf_counter() - start, count, sample


def lxml_rows(path, stride):
    """The iterparse idiom of lxml's documentation, building each row as a
    dict; returns (seconds, row count, every stride-th row)."""
    start = time.perf_counter()
    count = 0
    sample = []
    for _, elem in etree.iterparse(str(path), tag="item"):
        row = dict.fromkeys(COLUMNS)
        row["id"] = elem.get("id")
        row["featured"] = elem.get("featured")
        for child in elem:
            if child.tag in TEXT_CHILDREN:
                row[child.tag] = child.text
            elif child.tag == "incategory":
                row["category"] = child.get("category")
        if count % stride == 0:
            sample.append(row)
        count += 1
        elem.clear(keep_tail=True)
        while elem.getprevious() is not None:
            del elem.getparent()[0]
    return time.perf_counter() - start, count, sample


def pandas_rows(path, stride):
    """pandas.read_xml in its iterparse mode; returns (seconds, row count,
    every stride-th row)."""
    start = time.perf_counter()
    frame = pandas.read_xml(str(path), iterparse={"item": list(COLUMNS)}, dtype=str)
    seconds = time.perf_counter() - start
    picked = frame.iloc[::stride].reindex(columns=list(COLUMNS))
    sample = [{k: (None if isinstance(v, float) and math.isnan(v) or v is pandas.NA else v)
               for k, v in row.items()} for row in picked.to_dict("records")]
    return seconds, len(frame), sample


def differences(expected, got):
    """How many sampled rows differ, and the first difference."""
    diff = [(i, a, b) for i, (a, b) in enumerate(zip(expected, got)) if a != b]
    diff += [(i, None, None) for i in range(min(len(expected), len(got)),
                                            max(len(expected), len(got)))]
    return len(diff), diff[0] if diff else None


# ---------------------------------------------------------------- memory

# Run by a fresh interpreter that imports only brindlex, as a user's program
# would: streams the file given as its argument, dropping each batch, and
# prints the peak resident memory before and after, the time and the rows.
CHILD_STREAM = """
import json, re, sys, time
import brindlex

def peak():
    with open("/proc/self/status") as status:
        return int(re.search(r"VmHWM:\\s+(\\d+) kB", status.read()).group(1)) * 1024

before = peak()
start = time.perf_counter()
count = 0
for batch in brindlex.iter_batches(sys.argv[1], "item", json.loads(sys.argv[2]), decode=True):
    count += batch.num_rows
    del batch
seconds = time.perf_counter() - start
print(json.dumps({"before": before, "peak": peak(), "seconds": seconds, "rows": count}))
"""


def streamed_in_child(path):
    out = subprocess.run([sys.executable, "-c", CHILD_STREAM, str(path), json.dumps(COLUMNS)],
                         check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


# ---------------------------------------------------------------- reporting

def mbs(nbytes, seconds):
    return f"{nbytes / MB / seconds:,.0f} MB/s"


def secs(seconds):
    return f"{seconds:,.1f} s" if seconds < 600 else f"{seconds / 60:,.1f} min"


def megabytes(nbytes):
    return f"{nbytes / MB:,.0f} MB"


def verdict(ok):
    return "yes" if ok else "**no**"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="small files, for trying the script")
    parser.add_argument("--pandas-budget", type=float, default=600.0,
                        help="longest predicted pandas run on the 2 GB file, in seconds")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each Brindlex timing")
    args = parser.parse_args()

    sizes = SIZES["quick" if args.quick else "full"]
    started = time.time()
    load = os.getloadavg()[0]
    files = {key: record_file(size) for key, size in sizes.items() if key != "gzip"}
    files["gzip"] = record_file(sizes["gzip"], compressed=True)
    for key, (path, facts) in files.items():
        log(f"{key}: {path.name}, {facts['bytes'] / MB:,.0f} MB, {facts['records']:,} records"
            + (f", {path.stat().st_size / MB:,.0f} MB compressed" if key == "gzip" else ""))
    rows = []  # (comparison, file, Brindlex, peer, figure, target, met)
    notes = []

    def label(key):
        path, facts = files[key]
        size = facts["bytes"] / MB
        text = f"{size / 1000:,.1f} GB" if size >= 1000 else f"{size:,.0f} MB"
        return f"{text} ({facts['records']:,} records)" + (", gzip -1" if key == "gzip" else "")

    # Peak memory first: nothing else has run in this process's children.
    peaks = {}
    for key in ("small", "large"):
        path, facts = files[key]
        log(f"peak memory streaming {path.name} in a fresh process")
        result = streamed_in_child(path)
        if result["rows"] != facts["records"]:
            raise SystemExit(f"{path.name}: {result['rows']} rows, {facts['records']} records")
        peaks[key] = result
        log(f"  peak {megabytes(result['peak'])} (before streaming {megabytes(result['before'])}), "
            f"{mbs(facts['bytes'], result['seconds'])}")
    for key in ("small", "large"):
        peak = peaks[key]
        rows.append(("peak resident memory (VmHWM) of a fresh process streaming, threads=None",
                     label(key), f"{megabytes(peak['peak'])} ({mbs(files[key][1]['bytes'], peak['seconds'])})",
                     f"{megabytes(peak['before'])} after imports", "", "< 300 MB",
                     verdict(peak["peak"] < 300 * MB)))
    growth = peaks["large"]["peak"] / peaks["small"]["peak"]
    rows.append(("peak memory, 10 GB file over 1 GB file", "", "", "", f"{growth:.2f}x",
                 "flat (about 1x)", verdict(growth < 1.1)))

    # Two threads against one, on the 2 GB file.
    path, facts = files["medium"]
    warm(path)
    stride = sample_stride(facts["records"])
    times = {1: [], 2: []}
    samples = {}
    for run in range(args.repeat):
        for threads in (1, 2):
            log(f"iter_batches {path.name}, threads={threads}, run {run + 1}")
            seconds, count, sample = brindlex_rows(path, stride, threads)
            if count != facts["records"]:
                raise SystemExit(f"{path.name}: {count} rows, {facts['records']} records")
            if samples.setdefault(threads, sample) != sample:
                raise SystemExit("iter_batches gave different rows in two runs")
            times[threads].append(seconds)
            log(f"  {mbs(facts['bytes'], seconds)}")
    if samples[1] != samples[2]:
        raise SystemExit("threads=1 and threads=2 gave different rows")
    one, two = statistics.median(times[1]), statistics.median(times[2])
    rows.append(("iter_batches threads=2 against threads=1", label("medium"),
                 f"{mbs(facts['bytes'], two)} ({secs(two)})", f"{mbs(facts['bytes'], one)} ({secs(one)})",
                 f"{one / two:.2f}x", ">= 1.6x", verdict(one / two >= 1.6)))

    # Streaming on one thread against read_table of the bytes in memory.
    path, facts = files["small"]
    warm(path)
    data = path.read_bytes()
    table_times, stream_times = [], []
    for run in range(args.repeat):
        log(f"read_table of {path.name} in memory, run {run + 1}")
        start = time.perf_counter()
        table = brindlex.read_table(data, "//item", COLUMNS, decode=True)
        table_times.append(time.perf_counter() - start)
        if table.num_rows != facts["records"]:
            raise SystemExit(f"read_table: {table.num_rows} rows, {facts['records']} records")
        del table
        log(f"  {mbs(facts['bytes'], table_times[-1])}")
        log(f"iter_batches {path.name}, threads=1, run {run + 1}")
        stream_times.append(brindlex_rows(path, stride, 1)[0])
        log(f"  {mbs(facts['bytes'], stream_times[-1])}")
    del data
    in_memory, streamed = statistics.median(table_times), statistics.median(stream_times)
    rows.append(("iter_batches (threads=1, from the file) against read_table (bytes in memory)",
                 label("small"), f"{mbs(facts['bytes'], streamed)} ({secs(streamed)})",
                 f"{mbs(facts['bytes'], in_memory)} ({secs(in_memory)})",
                 f"{in_memory / streamed:.0%}", ">= 70%", verdict(in_memory / streamed >= 0.7)))

    # The gzip file against gzip -dc.
    path, facts = files["gzip"]
    warm(path)
    log(f"gzip -dc {path.name} > /dev/null")
    start = time.perf_counter()
    subprocess.run(["gzip", "-dc", str(path)], stdout=subprocess.DEVNULL, check=True)
    gunzip = time.perf_counter() - start
    log(f"  {mbs(facts['bytes'], gunzip)}")
    log(f"iter_batches {path.name}, threads=None")
    streamed, count, _ = brindlex_rows(path, stride, None)
    if count != facts["records"]:
        raise SystemExit(f"{path.name}: {count} rows, {facts['records']} records")
    log(f"  {mbs(facts['bytes'], streamed)}")
    rows.append(("iter_batches (threads=None) of a gzip file against `gzip -dc FILE > /dev/null`",
                 label("gzip"), f"{mbs(facts['bytes'], streamed)} ({secs(streamed)})",
                 f"{mbs(facts['bytes'], gunzip)} ({secs(gunzip)})", f"{streamed / gunzip:.2f}x time",
                 "<= 1.3x time", verdict(streamed / gunzip <= 1.3)))

    # The peers on the 2 GB file, once each; the fastest Brindlex run above
    # is its figure (threads=2, one per core here).
    path, facts = files["medium"]
    warm(path)
    ours = two
    log(f"lxml iterparse {path.name}")
    lxml_seconds, lxml_count, lxml_sample = lxml_rows(path, stride)
    log(f"  {mbs(facts['bytes'], lxml_seconds)}")
    rows.append(("iter_batches (threads=2) against lxml iterparse(tag='item') + clear(keep_tail=True)",
                 label("medium"), f"{mbs(facts['bytes'], ours)} ({secs(ours)})",
                 f"{mbs(facts['bytes'], lxml_seconds)} ({secs(lxml_seconds)})",
                 f"{lxml_seconds / ours:.1f}x", ">= 20x", verdict(lxml_seconds / ours >= 20)))
    lxml_diff = differences(samples[2], lxml_sample)

    prefix_path, prefix_facts = files["prefix"]
    prefix_stride = sample_stride(prefix_facts["records"])
    warm(prefix_path)
    log(f"pandas.read_xml iterparse {prefix_path.name} (the prefix, to predict the 2 GB time)")
    probe_seconds, probe_count, probe_sample = pandas_rows(prefix_path, prefix_stride)
    predicted = probe_seconds * facts["bytes"] / prefix_facts["bytes"]
    log(f"  {mbs(prefix_facts['bytes'], probe_seconds)}; predicted {secs(predicted)} for {path.name}")
    if predicted <= args.pandas_budget:
        log(f"pandas.read_xml iterparse {path.name}")
        pandas_seconds, pandas_count, pandas_sample = pandas_rows(path, stride)
        pandas_expected, pandas_label, scaled = samples[2], label("medium"), False
        log(f"  {mbs(facts['bytes'], pandas_seconds)}")
    else:
        pandas_seconds = predicted
        pandas_count, pandas_sample, scaled = probe_count, probe_sample, True
        pandas_label = f"{label('medium')}; pandas timed on the {label('prefix')} prefix, scaled"
        log(f"iter_batches {prefix_path.name}, for the rows pandas gave")
        _, _, pandas_expected = brindlex_rows(prefix_path, prefix_stride, 2)
        notes.append(f"pandas was timed on the first {prefix_facts['bytes'] / MB:,.0f} MB of the "
                     f"records (the same generator stopped earlier) in {secs(probe_seconds)}; its "
                     f"time for the {label('medium')} file is that scaled by size, since the prediction {secs(predicted)} "
                     f"exceeded the budget of {secs(args.pandas_budget)}.")
    rows.append(("iter_batches (threads=2) against pandas.read_xml(iterparse=..., dtype=str)",
                 pandas_label, f"{mbs(facts['bytes'], ours)} ({secs(ours)})",
                 f"{mbs(facts['bytes'], pandas_seconds)} ({secs(pandas_seconds)}"
                 + (", scaled)" if scaled else ")"),
                 f"{pandas_seconds / ours:.1f}x", ">= 20x", verdict(pandas_seconds / ours >= 20)))
    pandas_diff = differences(pandas_expected, pandas_sample)
    pandas_records = prefix_facts["records"] if scaled else facts["records"]

    # Report.
    info = versions()
    for key in ("ElementTree", "pugixml", "Google Benchmark"):
        info.pop(key, None)
    info["pyarrow"] = pyarrow.__version__
    info["pandas"] = pandas.__version__
    info["load average (1 min) at the start and the end"] = f"{load:.2f}, {os.getloadavg()[0]:.2f}"
    info["run time"] = f"{(time.time() - started) / 60:.0f} min"
    command = "python bench/bench_stream.py" + (" --quick" if args.quick else "")
    lines = ["# Streaming benchmark: brindlex.iter_batches", ""]
    lines += [f"- {k}: {v}" for k, v in info.items()]
    lines += [
        "", f"Command: `{command}`. Files: `<item>` records of an auction catalogue (location, "
        "quantity, name, payment, description in mixed content, shipping, incategory, mailbox), "
        "a block of 4,000 generated once and written again and again with fresh ids. Every reader "
        f"extracts the same columns, {', '.join(COLUMNS)} (attributes and leaf children of the "
        "record), Brindlex with `decode=True` (references decoded, as lxml reports them). "
        "Files are read once before they are timed (timings from the page cache), but for the "
        "memory rows, which read the files as they come (from the disk or the cache). MB = 10^6 "
        "bytes; MB/s of uncompressed XML. Brindlex times are medians of "
        f"{args.repeat} runs; the peers and the gzip pair run once each. threads=None means one "
        f"worker per core ({os.cpu_count()} here).", "",
        "| comparison | file | Brindlex | peer | figure | target | met |",
        "|---|---|---:|---:|---:|---|---|",
    ]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    lines += ["", "Rows compared (every row's count; every "
              f"{stride:,}th row of the {label('medium')} file's, {len(samples[2]):,} rows, "
              "field by field):", ""]
    lines.append(f"- iter_batches: {facts['records']:,} rows, as many as records written; "
                 "threads=1 and threads=2 give the same rows. Every other Brindlex run gave as "
                 f"many rows as records too, the {label('large')} file"
                 + (" (past 4 GiB)" if files["large"][1]["bytes"] > 1 << 32 else "") + " included.")
    lines.append(f"- lxml: {lxml_count:,} rows; sampled rows differing from iter_batches: "
                 f"{lxml_diff[0]}" + (f" (first: {lxml_diff[1]})" if lxml_diff[1] else "") + ".")
    lines.append(f"- pandas: {pandas_count:,} rows of {pandas_records:,} records"
                 + (" (of the prefix it ran on)" if scaled else "") + "; sampled rows "
                 f"differing from iter_batches: {pandas_diff[0]}"
                 + (f" (first: {pandas_diff[1]})" if pandas_diff[1] else "") + ".")
    lines += ["", "Differences of pandas's iterparse mode (none of them shows in these columns of "
              "this file): a column name matches an element or an attribute at any depth of the "
              "record, not only its children, and the last match wins; an element's cell is its "
              "`.text` only (the text before its first child), `None` when empty; all rows are "
              "kept as a list of dicts before the DataFrame is built, so its memory grows with "
              "the file; and it refuses compressed files."]
    lines += [""] + [f"Note: {n}" for n in notes]
    # A quick run's table stays with its files, out of the repository.
    out = DATA_DIR / "stream-quick.md" if args.quick else RESULTS_DIR / "stream.md"
    out.write_text("\n".join(lines).rstrip() + "\n")
    print("\n".join(lines))
    log(f"written to {out}")


if __name__ == "__main__":
    main()
