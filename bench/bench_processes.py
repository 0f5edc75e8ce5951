"""Whole processes, started as a user starts them, side by side with lxml:
start-up, and `brindlex table` on a compressed file.

    python bench/bench_processes.py [--quick]

1. Start-up, paired. Each round runs one process of each side of a pair back
   to back, the order alternating between rounds, so that a slow spell of the
   machine falls on both; a figure is the median over the rounds of a side's
   wall time (from start to exit), the ratio the median of the rounds' ratios.
   - `python -c "import brindlex"` against `python -c "import lxml.etree"`
     (target: at most 1.5 times);
   - `brindlex query FILE //item/title` (the installed command) against a
     five-line Python script doing the same with lxml: parse, xpath, print
     (target: no slower), on the README's sample;
   - for reference, `python -c pass`, and `import brindlex, pyarrow`: what
     the first table adds, and about what `import brindlex` cost while it
     loaded pyarrow.
2. `brindlex table FILE --rows //item` with eight columns, as CSV to
   /dev/null, on the 200 MB auction catalogue compressed with gzip: the file
   named (streamed, whatever its size), the same bytes piped to standard input,
   and the uncompressed file (read whole: it is under the 256 MB at which a
   plain file streams); against a Python script with lxml `iterparse` writing
   the same rows with the csv module. Wall time and peak resident memory of
   the process (its maximum resident set, from wait4), median of the runs. A
   small launcher process starts each one: a process forked from this large
   one would count this one's memory as its own, exec or not.

Results go to bench/results/processes.md (with --quick: fewer rounds, the
20 MB catalogue, and bench/data/processes-quick.md).
"""
import argparse
import gzip
import statistics
import subprocess
import sys
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
REPO = BENCH.parent
sys.path.insert(0, str(BENCH))

from gen_docs import auction_catalogue  # noqa: E402
from suite import DATA_DIR, MB, RESULTS_DIR, generated_document, versions  # noqa: E402

PYTHON = sys.executable
BRINDLEX = str(Path(sys.executable).parent / "brindlex")
SAMPLE = str(REPO / "samples" / "catalog.xml")
QUERY = "//item/title"

# The same five lines a user would write with lxml: parse, xpath, print.
LXML_QUERY = """\
import sys
from lxml import etree

for node in etree.parse(sys.argv[1]).xpath(sys.argv[2]):
    print(node if isinstance(node, str) else node.xpath("string()"))
"""

COLUMNS = {
    "id": "@id", "location": "location", "quantity": "quantity", "name": "name",
    "payment": "payment", "shipping": "shipping", "category": "incategory/@category",
    "label": "incategory/@label",
}

# lxml's way to the same rows of a file of any size: iterparse, each record
# cleared once written, and every element outside the records cleared once
# ended, each dropped from its parent, so that memory stays bounded.
LXML_TABLE = """\
import csv, gzip, sys
from lxml import etree

out = csv.writer(sys.stdout)
out.writerow(["id", "location", "quantity", "name", "payment", "shipping", "category", "label"])
inside = 0
with gzip.open(sys.argv[1]) as source:
    for event, elem in etree.iterparse(source, events=("start", "end")):
        if elem.tag == "item":
            inside += 1 if event == "start" else -1
            if event == "start":
                continue
            cat = elem.find("incategory")
            out.writerow([elem.get("id"), elem.findtext("location"), elem.findtext("quantity"),
                          elem.findtext("name"), elem.findtext("payment"), elem.findtext("shipping"),
                          None if cat is None else cat.get("category"),
                          None if cat is None else cat.get("label")])
        elif event == "start" or inside:
            continue
        elem.clear(keep_tail=True)
        parent = elem.getparent()
        while parent is not None and elem.getprevious() is not None:
            del parent[0]
"""


# Starts the command given as its arguments, its output dropped, and prints
# the wall seconds, the peak resident KiB and the exit status.
LAUNCHER = """\
import os, sys, time
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
print(time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status))
"""


# ---------------------------------------------------------------- running

def run(command):
    """Wall seconds of one process, its output dropped."""
    start = time.perf_counter()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        raise RuntimeError(f"{command[:3]} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace')[-2000:]}")
    return seconds


def launched(command, stdin_file=None):
    """(wall seconds, peak resident bytes) of one process started by the launcher."""
    feeder = None
    stdin = subprocess.DEVNULL
    if stdin_file is not None:
        feeder = subprocess.Popen(["cat", stdin_file], stdout=subprocess.PIPE)
        stdin = feeder.stdout
    launcher = subprocess.Popen([PYTHON, "-c", LAUNCHER, *command], stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if feeder is not None:
        feeder.stdout.close()  # the launcher holds the pipe now
    out, errors = launcher.communicate()
    if feeder is not None:
        feeder.wait()
    seconds, peak_kib, status = out.split()
    if launcher.returncode != 0 or status != b"0":
        raise RuntimeError(f"{command[:3]} failed ({status.decode()}): "
                           f"{errors.decode(errors='replace')[-2000:]}")
    return float(seconds), int(peak_kib) * 1024


def paired(ours, theirs, rounds):
    """Medians of both sides and of their ratio, the two run back to back
    in each round, the order alternating."""
    ours_times, theirs_times, ratios = [], [], []
    run(ours), run(theirs)  # page cache and the interpreter's bytecode caches
    for round_ in range(rounds):
        if round_ % 2:
            b, a = run(theirs), run(ours)
        else:
            a, b = run(ours), run(theirs)
        ours_times.append(a)
        theirs_times.append(b)
        ratios.append(a / b)
    return statistics.median(ours_times), statistics.median(theirs_times), statistics.median(ratios)


def startup_rows(rounds, script):
    return [
        ("`python -c \"import brindlex\"`", "`python -c \"import lxml.etree\"`", 1.5,
         paired([PYTHON, "-c", "import brindlex"], [PYTHON, "-c", "import lxml.etree"], rounds)),
        (f"`brindlex query catalog.xml {QUERY}`",
         "five-line lxml script: parse, xpath, print", 1.0,
         paired([BRINDLEX, "query", SAMPLE, QUERY], [PYTHON, script, SAMPLE, QUERY], rounds)),
        ("`python -c \"import brindlex, pyarrow\"`", "`python -c \"import lxml.etree\"`", None,
         paired([PYTHON, "-c", "import brindlex, pyarrow"], [PYTHON, "-c", "import lxml.etree"],
                rounds)),
        ("`python -c pass`", "`python -c \"import lxml.etree\"`", None,
         paired([PYTHON, "-c", "pass"], [PYTHON, "-c", "import lxml.etree"], rounds)),
    ]


def compressed_copy(path):
    packed = path.with_suffix(".xml.gz")
    if not packed.exists():
        print(f"compressing {path.name} ...", flush=True)
        tmp = packed.with_suffix(".tmp")
        with open(path, "rb") as source, gzip.open(tmp, "wb", compresslevel=6) as sink:
            while block := source.read(1 << 20):
                sink.write(block)
        tmp.rename(packed)
    return packed


def table_rows(plain, packed, runs, script):
    columns = [arg for name, query in COLUMNS.items() for arg in ("--column", f"{name}={query}")]
    table = [BRINDLEX, "table", "--rows", "//item", *columns]
    cases = [
        ("`brindlex table FILE.xml.gz` (streamed)", [*table[:2], str(packed), *table[2:]], None),
        ("`cat FILE.xml.gz \\| brindlex table -` (streamed)", [*table[:2], "-", *table[2:]], packed),
        ("`brindlex table FILE.xml`, uncompressed (read whole)", [*table[:2], str(plain), *table[2:]],
         None),
        ("lxml `iterparse` script on FILE.xml.gz, csv module", [PYTHON, script, str(packed)], None),
    ]
    rows = []
    for label, command, stdin_file in cases:
        print(f"  {label} ...", flush=True)
        results = [launched(command, None if stdin_file is None else str(stdin_file))
                   for _ in range(runs)]
        rows.append((label, statistics.median(r[0] for r in results),
                     statistics.median(r[1] for r in results)))
    return rows


# ---------------------------------------------------------------- report

def report(info, rounds, startup, table_info, tables):
    lines = ["# Whole processes: start-up and the table command", ""]
    lines += [f"- {key}: {value}" for key, value in info.items()]
    lines += ["", f"## Start-up, paired ({rounds} rounds, the order alternating)", "",
              "Wall time of a fresh process from start to exit, median over the rounds; the ratio is "
              "the median of each round's ratio.", "",
              "| Brindlex | ms | lxml | ms | ratio | target |",
              "|---|---:|---|---:|---:|---|"]
    targets = []
    for ours, theirs, goal, (a, b, r) in startup:
        shown = "" if goal is None else f"at most {goal:g}x: {'met' if r <= goal else 'NOT met'}"
        lines.append(f"| {ours} | {a * 1e3:.0f} | {theirs} | {b * 1e3:.0f} | {r:.2f}x | {shown} |")
        if goal is not None:
            targets.append(f"- {'met' if r <= goal else 'NOT met'}: {ours} against {theirs}: "
                           f"{r:.2f}x (target at most {goal:g}x)")
    plain, packed, item_rows, runs = table_info
    lines += ["", f"## `brindlex table` on a compressed file (median of {runs} runs)", "",
              f"The auction catalogue, {plain.stat().st_size / MB:,.0f} MB of XML, "
              f"{packed.stat().st_size / MB:,.0f} MB as gzip, {item_rows:,} `//item` rows of eight "
              "columns written as CSV to /dev/null.", "",
              "| process | s | MB/s of XML | peak resident MB |",
              "|---|---:|---:|---:|"]
    for label, seconds, peak in tables:
        lines.append(f"| {label} | {seconds:.2f} | {plain.stat().st_size / MB / seconds:,.0f} "
                     f"| {peak / MB:,.0f} |")
    lines += ["", "## Targets", "", *targets, ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="fewer rounds and a 20 MB document")
    args = parser.parse_args()
    rounds, runs, size = (10, 1, 20 * MB) if args.quick else (40, 3, 200 * MB)

    DATA_DIR.mkdir(exist_ok=True)
    query_script = DATA_DIR / "lxml_query.py"
    query_script.write_text(LXML_QUERY)
    table_script = DATA_DIR / "lxml_table.py"
    table_script.write_text(LXML_TABLE)

    print("start-up, paired ...", flush=True)
    startup = startup_rows(rounds, str(query_script))
    plain = generated_document(f"auction {size // MB} MB", auction_catalogue, size)
    packed = compressed_copy(plain)
    import brindlex

    item_rows = brindlex.read_table(packed, "//item", {"id": "@id"}).num_rows
    print("brindlex table on a compressed file ...", flush=True)
    tables = table_rows(plain, packed, runs, str(table_script))

    info = {k: v for k, v in versions().items() if k not in ("pugixml", "Google Benchmark")}
    info["command"] = "python bench/bench_processes.py" + (" --quick" if args.quick else "")
    text = report(info, rounds, startup, (plain, packed, item_rows, runs), tables)
    out = (DATA_DIR / "processes-quick.md") if args.quick else (RESULTS_DIR / "processes.md")
    out.write_text(text, encoding="utf-8")
    print("\n" + text + f"\nwritten: {out}")


if __name__ == "__main__":
    main()
