"""Tables and values straight from XML: Brindlex against pandas.read_xml, lxml
and ElementTree, side by side in one run.

    python bench/bench_tables.py [FILE.xml --rows QUERY ...] [--quick]

Three measurements, each printed as a Markdown table and written, with the
date, the CPU and the library versions, to bench/results/tables.md:

1. `read_table(bytes, rows)` (inferred columns, parse included) against
   `pandas.read_xml(..., dtype=str)` with its lxml and etree parsers, on the
   1 MB and 20 MB auction catalogues (rows "//item") and on every FILE named
   with its rows query. The frames are checked equal: same column names, same
   row count, and equal values in every column (both decode references),
   Brindlex's empty strings read as null (pandas reads an empty element or
   attribute as null).
2. `values(doc, "//item/@id")` against lxml's `doc.xpath("//item/@id")` and
   ElementTree's `[e.get("id") for e in root.iter("item")]` on parsed
   documents; the lists are checked equal.
3. File to table with eight explicit columns on the 20 MB catalogue, in MB/s:
   the median of warm runs (the first touch of fresh memory is slow on this
   machine; the first run is shown apart).

Times are medians, the libraries taking turns within every round; a call
over a second (pandas on 20 MB) gets three rounds. First touches of fresh
memory are slow on the machine the results come from; read_table is also
timed alone, back to back, to show what they cost it.
"""
import datetime
import gc
import io
import os
import platform
import statistics
import sys
import time
import xml.etree.ElementTree as ET
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))

import pandas as pd  # noqa: E402
import pyarrow as pa  # noqa: E402
from lxml import etree  # noqa: E402
from pandas._libs.parsers import STR_NA_VALUES  # noqa: E402

import brindlex  # noqa: E402
from gen_docs import auction_catalogue  # noqa: E402
from suite import MB, RESULTS_DIR, fmt_ms, generated_document, interleaved_medians  # noqa: E402

CATALOGUES = [("auction 1 MB", 1 * MB), ("auction 20 MB", 20 * MB)]
END_TO_END_COLUMNS = {
    "id": "@id", "location": "location", "quantity": "quantity", "name": "name",
    "payment": "payment", "shipping": "shipping", "category": "incategory/@category",
    "label": "incategory/@label",
}
TARGETS = {"read_table vs pandas": 50, "values vs lxml": 5, "file to table MB/s": 150}


def parse_arguments(argv):
    """FILE.xml --rows QUERY pairs, and --quick."""
    files, quick = [], False
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--quick":
            quick = True
        elif arg == "--rows":
            if not files or not args:
                sys.exit("usage: bench_tables.py [FILE.xml --rows QUERY ...] [--quick]")
            files[-1] = (files[-1][0], args.pop(0))
        elif arg.startswith("-"):
            sys.exit(f"unknown option {arg}")
        else:
            files.append((arg, None))
    for path, rows in files:
        if rows is None:
            sys.exit(f"{path}: give its rows query with --rows QUERY")
    return files, quick


# ---------------------------------------------------------------- frames

def etree_path(rows):
    """The rows query as ElementTree's findall takes it from the root element."""
    return "." + rows if rows.startswith("//") else rows


def cell_lists(frame):
    """Each column as a list, nulls (None, NaN, NA) as None."""
    frame = frame.astype(object)
    return {name: [None if pd.isna(v) else v for v in frame[name]] for name in frame.columns}


def compare_frames(ours, theirs):
    """(equal, compared columns, all columns, note). A Brindlex value that
    pandas reads as null by default ("", "nan", "NA", "null" ...: an empty
    element or attribute, or a code like ISO 639's "nan") counts as null; the
    note says how many cells that was."""
    if list(ours.columns) != list(theirs.columns):
        return False, 0, len(ours.columns), f"columns differ: {list(ours.columns)} vs {list(theirs.columns)}"
    if len(ours) != len(theirs):
        return False, 0, len(ours.columns), f"{len(ours)} rows vs {len(theirs)}"
    a, b = cell_lists(ours), cell_lists(theirs)
    compared = read_as_null = 0
    for name in a:
        compared += 1
        mine = [None if v in STR_NA_VALUES else v for v in a[name]]
        read_as_null += sum(1 for v in a[name] if v is not None and v != "" and v in STR_NA_VALUES)
        if mine != b[name]:
            row = next(i for i, (x, y) in enumerate(zip(mine, b[name])) if x != y)
            return False, compared, len(a), f"column {name!r} differs at row {row}: {mine[row]!r} vs {b[name][row]!r}"
    note = f"{read_as_null} non-empty cells pandas reads as null" if read_as_null else ""
    return True, compared, len(a), note


def read_table_rows(documents, quick):
    rows = []
    for name, path, query in documents:
        data = Path(path).read_bytes()
        print(f"read_table vs pandas.read_xml: {name} ...", flush=True)
        fns = {
            "read_table": lambda: brindlex.read_table(data, query),
            "read_table + to_pandas": lambda: brindlex.read_table(data, query).to_pandas(),
            "pandas lxml": lambda: pd.read_xml(io.BytesIO(data), xpath=query, parser="lxml", dtype=str),
            "pandas etree": lambda: pd.read_xml(io.BytesIO(data), xpath=etree_path(query),
                                                parser="etree", dtype=str),
        }
        ours = brindlex.read_table(data, query)
        ours.validate(full=True)
        frame = ours.to_pandas()
        checks = {}
        for parser in ("lxml", "etree"):
            try:
                theirs = fns[f"pandas {parser}"]()
            except Exception as error:  # pandas refuses some real files (malformed XML)
                del fns[f"pandas {parser}"]
                checks[parser] = (False, 0, ours.num_columns, f"pandas failed: {type(error).__name__}")
                continue
            checks[parser] = compare_frames(frame, theirs)
        repeat = 3 if quick else (5 if len(data) > 5 * MB else 15)
        times = interleaved_medians(fns, repeat)
        # The same call alone, run after run: its memory stays mapped between
        # runs, where taking turns with pandas hands it fresh pages each time.
        back_to_back = interleaved_medians({"read_table": fns["read_table"]}, repeat)["read_table"]
        rows.append({"name": name, "bytes": len(data), "rows": ours.num_rows,
                     "columns": ours.num_columns, "query": query, "times": times,
                     "checks": checks, "back_to_back": back_to_back})
    return rows


def ratio(theirs, ours):
    return "–" if theirs is None else f"{theirs / ours:.0f}x"


def read_table_table(rows):
    lines = [
        "### read_table (inferred columns, from bytes, parse included) vs pandas.read_xml(dtype=str)",
        "",
        "| document | rows x columns | read_table ms | + to_pandas ms | pandas lxml ms | pandas etree ms "
        "| vs pandas lxml | vs pandas etree | read_table MB/s | read_table back to back ms "
        "| frames equal (compared columns) |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|",
    ]
    for r in rows:
        t = r["times"]
        ours = t["read_table"]
        equal = "; ".join(
            f"{parser}: {'yes' if ok else 'NO'} ({compared}/{total}){' ' + note if note else ''}"
            for parser, (ok, compared, total, note) in r["checks"].items())
        lines.append(
            f"| {r['name']} (`{r['query']}`) | {r['rows']:,} x {r['columns']} | {fmt_ms(ours)} "
            f"| {fmt_ms(t['read_table + to_pandas'])} | {fmt_ms(t.get('pandas lxml'))} "
            f"| {fmt_ms(t.get('pandas etree'))} | {ratio(t.get('pandas lxml'), ours)} "
            f"| {ratio(t.get('pandas etree'), ours)} | {r['bytes'] / MB / ours:.0f} "
            f"| {fmt_ms(r['back_to_back'])} | {equal} |")
    return lines


# ---------------------------------------------------------------- values

def values_rows(documents, quick):
    rows = []
    for name, path in documents:
        data = Path(path).read_bytes()
        print(f"values vs lxml and ElementTree: {name} ...", flush=True)
        doc = brindlex.parse(data)
        ltree = etree.fromstring(data, etree.XMLParser(huge_tree=True)).getroottree()
        eroot = ET.fromstring(data)
        fns = {
            "values": lambda: brindlex.values(doc, "//item/@id"),
            "lxml": lambda: ltree.xpath("//item/@id"),
            "ElementTree": lambda: [e.get("id") for e in eroot.iter("item")],
        }
        results = {lib: [str(v) for v in fn()] for lib, fn in fns.items()}
        equal = results["values"] == results["lxml"] == results["ElementTree"]
        n = 5 if quick else 15
        times = interleaved_medians(fns, n)
        rows.append({"name": name, "count": len(results["values"]), "times": times,
                     "equal": equal, "rounds": n})
        del doc, ltree, eroot
    return rows


def values_table(rows):
    lines = [
        '### values(doc, "//item/@id") vs lxml doc.xpath and ElementTree iter/get (parsed documents)',
        "",
        "| document | ids | values ms | lxml ms | ElementTree ms | vs lxml | vs ElementTree | equal |",
        "|---|---:|---:|---:|---:|---:|---:|---|",
    ]
    for r in rows:
        t = r["times"]
        lines.append(
            f"| {r['name']} | {r['count']:,} | {fmt_ms(t['values'])} | {fmt_ms(t['lxml'])} "
            f"| {fmt_ms(t['ElementTree'])} | {t['lxml'] / t['values']:.1f}x "
            f"| {t['ElementTree'] / t['values']:.1f}x | {'yes' if r['equal'] else 'NO'} |")
    return lines


# ---------------------------------------------------------------- end to end

def end_to_end(path, quick):
    print("file to table, eight columns ...", flush=True)
    spath = str(path)
    size = os.path.getsize(spath)
    runs = []
    n = 5 if quick else 11
    for _ in range(n):
        gc.collect()
        start = time.perf_counter()
        table = brindlex.read_table(spath, "//item", END_TO_END_COLUMNS)
        runs.append(time.perf_counter() - start)
        del table
    table = brindlex.read_table(spath, "//item", END_TO_END_COLUMNS)
    table.validate(full=True)
    warm = statistics.median(runs[1:])
    # Where the time goes: parsing the file, then the columns from the document.
    doc = brindlex.parse_file(spath)
    split = interleaved_medians({
        "parse_file": lambda: brindlex.parse_file(spath),
        "columns from the parsed document": lambda: brindlex.read_table(doc, "//item", END_TO_END_COLUMNS),
    }, n)
    return {"bytes": size, "rows": table.num_rows, "first": runs[0], "warm": warm,
            "runs": n - 1, "split": split}


def end_to_end_table(r):
    mbps = r["bytes"] / MB / r["warm"]
    return [
        f"### File to table: read_table(path, \"//item\", eight columns) on auction 20 MB "
        f"({r['bytes'] / MB:.1f} MB, {r['rows']:,} rows)",
        "",
        "| measure | ms | MB/s |",
        "|---|---:|---:|",
        f"| warm: median of runs 2-{r['runs'] + 1} | {fmt_ms(r['warm'])} | {mbps:.0f} |",
        f"| first run of the process (fresh memory) | {fmt_ms(r['first'])} "
        f"| {r['bytes'] / MB / r['first']:.0f} |",
        f"| of which parse_file (median) | {fmt_ms(r['split']['parse_file'])} "
        f"| {r['bytes'] / MB / r['split']['parse_file']:.0f} |",
        f"| of which the eight columns from the parsed document (median) "
        f"| {fmt_ms(r['split']['columns from the parsed document'])} | |",
        "",
        "Columns: " + ", ".join(f"`{k}`: `{v}`" for k, v in END_TO_END_COLUMNS.items()) + ".",
    ]


# ---------------------------------------------------------------- report

def header(argv):
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    from importlib.metadata import version
    return [
        "# Brindlex tables and values benchmark",
        "",
        f"- date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M UTC}",
        f"- command: `python bench/bench_tables.py{''.join(' ' + a for a in argv)}`",
        f"- CPU: {cpu} ({os.cpu_count()} logical CPUs)",
        f"- Python {platform.python_version()}, brindlex {version('brindlex')}, pandas {pd.__version__}, "
        f"pyarrow {pa.__version__}, lxml {etree.__version__} "
        f"(libxml2 {'.'.join(map(str, etree.LIBXML_VERSION))})",
        "",
        "Times are medians of repeated runs in one process (15 on small documents, 5 on 20 MB; "
        "3 for calls over a second), the libraries taking turns within each round. A ratio is the other library's time divided by "
        "Brindlex's. MB = 10^6 bytes.",
        "",
    ]


def target_lines(tables, values, e2e):
    out = []

    def check(label, value, goal, unit="x"):
        out.append(f"- {'met' if value >= goal else 'NOT met'}: {label}: {value:.1f}{unit} "
                   f"(target {goal}{unit})")

    for r in tables:
        for parser in ("lxml", "etree"):
            if f"pandas {parser}" not in r["times"]:
                continue
            check(f"read_table vs pandas {parser} on {r['name']}",
                  r["times"][f"pandas {parser}"] / r["times"]["read_table"], TARGETS["read_table vs pandas"])
    for r in values:
        check(f"values vs lxml on {r['name']}", r["times"]["lxml"] / r["times"]["values"],
              TARGETS["values vs lxml"])
    check("file to table on auction 20 MB, warm", e2e["bytes"] / MB / e2e["warm"],
          TARGETS["file to table MB/s"], " MB/s")
    return out


def main(argv):
    files, quick = parse_arguments(argv)
    catalogues = [(name, generated_document(name, auction_catalogue, size)) for name, size in CATALOGUES]
    documents = [(name, path, "//item") for name, path in catalogues]
    documents += [(Path(path).name, path, rows) for path, rows in files]

    tables = read_table_rows(documents, quick)
    values = values_rows(catalogues, quick)
    e2e = end_to_end(catalogues[-1][1], quick)

    lines = header(argv)
    lines += read_table_table(tables) + [""]
    lines += values_table(values) + [""]
    lines += end_to_end_table(e2e) + ["", "### Targets", ""]
    lines += target_lines(tables, values, e2e)
    report = "\n".join(lines) + "\n"
    print()
    print(report)
    RESULTS_DIR.mkdir(exist_ok=True)
    (RESULTS_DIR / "tables.md").write_text(report, encoding="utf-8")
    print(f"written to {RESULTS_DIR / 'tables.md'}")


if __name__ == "__main__":
    main(sys.argv[1:])
