"""Brindlex against lxml and xml.etree.ElementTree: the whole benchmark suite.

For each document (generated ones, plus any XML files named on the command
line) and each operation it times Brindlex, lxml and ElementTree in this one
process and prints the medians side by side with the ratios (how many times
faster Brindlex is). Peak memory and a first parse are measured per document
and library in a fresh child process that does nothing but parse. The results
go to bench/results/ as Markdown and as a PNG chart, with the date, the CPU
and the library versions. Usually started through bench/run.sh, which also
builds and runs the C++ core benchmark and hands its JSON over (--core-json).

    python bench/suite.py [FILE.xml ...] [--quick] [--no-large] [--core-json PATH]
"""
import argparse
import datetime
import gc
import json
import os
import platform
import statistics
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))

import brindlex  # noqa: E402
from lxml import etree  # noqa: E402

from bench_xpath import QUERIES  # noqa: E402
from gen_docs import attribute_heavy, auction_catalogue, deep_document, text_heavy  # noqa: E402

MB = 1_000_000
DATA_DIR = BENCH / "data"
RESULTS_DIR = BENCH / "results"
LIBRARIES = ("brindlex", "lxml", "ElementTree")

# name, generator, size in bytes, repetitions per timing, extra operations.
# The 200 MB document runs only parsing, element_count, compact to_xml and
# validate, and ElementTree only for parsing: the rest would take lxml and
# ElementTree many minutes; calls over a second get three rounds at most, so
# its seven repetitions cost only the shorter calls more rounds, and keep its
# medians (the scaling targets) steady through slow spells of the machine.
# The deep document leaves out the walk: reading `text` (all text below) at
# every level of 200-level chains is quadratic in the depth for every library
# alike, and takes lxml most of a minute.
GENERATED = [
    ("auction 1 MB", auction_catalogue, 1 * MB, 15, {"xpath", "walk"}),
    ("auction 20 MB", auction_catalogue, 20 * MB, 5, {"xpath", "walk"}),
    ("auction 200 MB", auction_catalogue, 200 * MB, 7, {"large"}),
    ("deep 20 MB", deep_document, 20 * MB, 5, set()),
    ("attributes 20 MB", attribute_heavy, 20 * MB, 5, {"walk"}),
    ("text 20 MB", text_heavy, 20 * MB, 5, {"walk"}),
]


# ---------------------------------------------------------------- documents

def generated_document(name, generator, size):
    """The document's file under bench/data, written on first use."""
    DATA_DIR.mkdir(exist_ok=True)
    path = DATA_DIR / f"{generator.__name__}-{size}.xml"
    if not path.exists():
        print(f"generating {name} ...", flush=True)
        tmp = path.with_suffix(".tmp")
        tmp.write_text(generator(size), encoding="utf-8")
        tmp.rename(path)
    return path


def lxml_parser():
    # Real files may exceed libxml2's default limits; the generated ones do not.
    return etree.XMLParser(huge_tree=True)


# ---------------------------------------------------------------- timing

def interleaved_medians(fns, repeat):
    """Median wall time of each library's call. The libraries take turns
    within every round, so that a machine whose speed drifts during the run
    favours none of them; results are dropped outside the timing. A library
    whose call takes over a second gets three rounds at most."""
    rounds = {}
    for lib, fn in fns.items():  # warm-up
        start = time.perf_counter()
        fn()
        rounds[lib] = min(repeat, 3) if time.perf_counter() - start > 1.0 else repeat
    times = {lib: [] for lib in fns}
    for r in range(repeat):
        for lib, fn in fns.items():
            if r >= rounds[lib]:
                continue
            gc.collect()
            start = time.perf_counter()
            result = fn()
            times[lib].append(time.perf_counter() - start)
            del result
    return {lib: statistics.median(t) for lib, t in times.items()}


def walk_brindlex(root):
    stack = [root]
    n = 0
    while stack:
        e = stack.pop()
        e.name, e.attrs, e.text
        n += 1
        stack.extend(e.children)
    return n


def walk_etree(root):
    # The same reads: tag, attributes as a dict, and all text below the element.
    stack = [root]
    n = 0
    while stack:
        e = stack.pop()
        e.tag, dict(e.attrib), "".join(e.itertext())
        n += 1
        stack.extend(c for c in e if isinstance(c.tag, str))
    return n


def operations(path, data, text, extras):
    """(operation, {library: callable}) rows for one document; a library
    without a counterpart for an operation is left out of its row."""
    doc = brindlex.parse(data)
    lroot = etree.fromstring(data, lxml_parser())
    ltree = lroot.getroottree()
    eroot = None if "large" in extras else ET.fromstring(data)
    spath = str(path)
    compact_utf8 = doc.to_xml(False).encode("utf-8")
    rows = []
    if text is not None:
        rows.append(("parse (str)", {
            "brindlex": lambda: brindlex.parse(text),
            "lxml": lambda: etree.fromstring(text, lxml_parser()),
            "ElementTree": lambda: ET.fromstring(text),
        }))
    rows += [
        ("parse (bytes)", {
            "brindlex": lambda: brindlex.parse(data),
            "lxml": lambda: etree.fromstring(data, lxml_parser()),
            "ElementTree": lambda: ET.fromstring(data),
        }),
        ("parse_file", {
            "brindlex": lambda: brindlex.parse_file(spath),
            "lxml": lambda: etree.parse(spath, lxml_parser()),
            "ElementTree": lambda: ET.parse(spath),
        }),
        ("element_count", {
            "brindlex": lambda: doc.element_count,
            "lxml": lambda: sum(1 for _ in lroot.iter(etree.Element)),
            "ElementTree": lambda: sum(1 for _ in eroot.iter()),
        }),
    ]
    if "walk" in extras:
        rows.append(("walk children: name, attrs, text", {
            "brindlex": lambda: walk_brindlex(doc.root),
            "lxml": lambda: walk_etree(lroot),
            "ElementTree": lambda: walk_etree(eroot),
        }))
    if "xpath" in extras:
        for label, query in QUERIES:
            rows.append((f"xpath: {label}", {
                "brindlex": lambda q=query: doc.xpath(q),
                "lxml": lambda q=query: ltree.xpath(q),
            }))
            rows.append((f"xpath_string: {label}", {
                "brindlex": lambda q=query: doc.xpath_string(q),
                "lxml": lambda q=query: ltree.xpath(f"string({q})"),
            }))
    rows += [
        ("to_xml compact (str)", {
            "brindlex": lambda: doc.to_xml(False),
            "lxml": lambda: etree.tostring(lroot, encoding="unicode"),
            "ElementTree": lambda: ET.tostring(eroot, encoding="unicode"),
        }),
        ("to_xml pretty (str)", {
            "brindlex": lambda: doc.to_xml(True),
            "lxml": lambda: etree.tostring(lroot, encoding="unicode", pretty_print=True),
        }),
        # The str alone, made from the finished UTF-8 output: what both to_xml
        # and lxml's unicode output pay at least, whatever their writers cost.
        ("floor: bytes.decode of the compact output", {
            "brindlex": lambda: compact_utf8.decode("utf-8"),
            "lxml": lambda: etree.tostring(lroot, encoding="unicode"),
        }),
        ("to_xml compact vs bytes output", {
            "brindlex": lambda: doc.to_xml(False),
            "lxml": lambda: etree.tostring(lroot),
            "ElementTree": lambda: ET.tostring(eroot),
        }),
        ("validate (vs parsing the bytes)", {
            "brindlex": lambda: brindlex.validate(data),
            "lxml": lambda: etree.fromstring(data, lxml_parser()),
            "ElementTree": lambda: ET.fromstring(data),
        }),
    ]
    if "large" in extras:
        keep = ("parse", "element_count", "to_xml compact (str)", "validate")
        rows = [(op, fns) for op, fns in rows if op.startswith(keep)]
        for op, fns in rows:
            if not op.startswith("parse"):
                fns.pop("ElementTree", None)
    return rows


# ---------------------------------------------------------------- memory

def rss_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"{field} missing from /proc/self/status")


def child_parse(library, path):
    """In a fresh process: read the file, then parse it once; prints the time
    and the peak resident memory the parse added (VmHWM after minus VmRSS
    before, the peak reset first), which sees C allocations too."""
    data = Path(path).read_bytes()
    parse = {
        "brindlex": brindlex.parse,
        "lxml": lambda b: etree.fromstring(b, lxml_parser()),
        "ElementTree": ET.fromstring,
    }[library]
    gc.collect()
    gc.disable()
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")  # resets VmHWM to the current RSS
        reset = True
    except OSError:
        reset = False
    before = rss_kib("VmRSS") if reset else rss_kib("VmHWM")
    start = time.perf_counter()
    result = parse(data)
    seconds = time.perf_counter() - start
    peak = rss_kib("VmHWM")
    print(json.dumps({"seconds": seconds, "peak_added": (peak - before) * 1024, "reset": reset}))
    del result


def fresh_process(library, path):
    out = subprocess.run([sys.executable, __file__, "--child", library, str(path)],
                         check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def memory_rows(path, size, runs):
    """Median over `runs` fresh processes per library."""
    row = {}
    for library in LIBRARIES:
        results = [fresh_process(library, path) for _ in range(runs)]
        row[library] = {
            "seconds": statistics.median(r["seconds"] for r in results),
            "peak_added": statistics.median(r["peak_added"] for r in results),
        }
    return row


# ---------------------------------------------------------------- reporting

def versions():
    def debian(package):
        try:
            return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                  capture_output=True, text=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError):
            return "not installed"

    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        cpu += f" ({os.cpu_count()} logical CPUs)"
    except OSError:
        pass
    from importlib.metadata import version
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "CPU": cpu,
        "Python": platform.python_version(),
        "brindlex": version("brindlex"),
        "lxml": f"{etree.__version__} (libxml2 {'.'.join(map(str, etree.LIBXML_VERSION))})",
        "ElementTree": f"standard library of Python {platform.python_version()} (expat)",
        "pugixml": debian("libpugixml-dev"),
        "Google Benchmark": debian("libbenchmark-dev"),
    }


def fmt_ms(seconds):
    return "–" if seconds is None else f"{seconds * 1e3:.2f}" if seconds < 0.1 else f"{seconds * 1e3:.0f}"


def fmt_ratio(theirs, ours):
    return "–" if theirs is None or ours is None else f"{theirs / ours:.1f}x"


def fmt_mib(n):
    return f"{n / 2**20:.1f}"


def document_table(doc):
    lines = [
        f"### {doc['name']}: {doc['bytes'] / MB:.1f} MB, {doc['elements']:,} elements; "
        f"median of {doc['repeat']} runs (3 for calls over a second)",
        "",
        "| operation | Brindlex ms | lxml ms | ElementTree ms | vs lxml | vs ElementTree | Brindlex MB/s |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for op, t in doc["times"].items():
        ours = t["brindlex"]
        mbps = f"{doc['bytes'] / MB / ours:.0f}" if op.startswith(("parse", "validate")) else ""
        lines.append(
            f"| {op} | {fmt_ms(ours)} | {fmt_ms(t.get('lxml'))} | {fmt_ms(t.get('ElementTree'))} "
            f"| {fmt_ratio(t.get('lxml'), ours)} | {fmt_ratio(t.get('ElementTree'), ours)} | {mbps} |")
    return lines


def memory_table(docs):
    lines = [
        "### Fresh process: one parse of the bytes, and the peak memory it adds",
        "",
        "| document | input MB | Brindlex MiB | lxml MiB | ElementTree MiB | Brindlex/lxml | "
        "Brindlex/input | Brindlex ms | lxml ms | ElementTree ms | vs lxml |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for doc in docs:
        m = doc["memory"]
        b, lx, et = m["brindlex"], m["lxml"], m["ElementTree"]
        lines.append(
            f"| {doc['name']} | {doc['bytes'] / MB:.1f} | {fmt_mib(b['peak_added'])} "
            f"| {fmt_mib(lx['peak_added'])} | {fmt_mib(et['peak_added'])} "
            f"| {b['peak_added'] / lx['peak_added']:.2f} | {b['peak_added'] / doc['bytes']:.2f} "
            f"| {fmt_ms(b['seconds'])} | {fmt_ms(lx['seconds'])} | {fmt_ms(et['seconds'])} "
            f"| {fmt_ratio(lx['seconds'], b['seconds'])} |")
    return lines


def core_table(core):
    """Google Benchmark's JSON: bytes per second of each run, grouped by file."""
    by_file = {}
    for run in core["benchmarks"]:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        what, name = run["name"].split("/", 1)
        name = name.split("/")[0]
        by_file.setdefault(name, {})[what] = run["bytes_per_second"]
    lines = [
        "### C++ core: throughput on the same bytes (Google Benchmark, MB/s)",
        "",
        "| document | shred | pugixml parse_default | pugixml parse_minimal | memchr '<' | "
        "shred/pugixml default | memchr/shred |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for name, r in by_file.items():
        s, d, mn, floor = (r.get(k) for k in ("shred", "pugixml_default", "pugixml_minimal", "memchr"))
        lines.append(
            f"| {name} | {s / MB:.0f} | {d / MB:.0f} | {mn / MB:.0f} | {floor / MB:.0f} "
            f"| {s / d:.2f} | {floor / s:.2f} |")
    return lines, by_file


def target_lines(docs, core_by_file):
    """Each target with its measured figure and whether it is met."""
    out = []

    def check(label, value, ok, unit="x"):
        out.append(f"- {'met' if ok else 'NOT met'}: {label}: {value:.2f}{unit}")

    by_name = {d["name"]: d for d in docs}
    for d in docs:
        if d["name"] == "auction 20 MB" or d.get("real"):
            t = d["times"]["parse (bytes)"]
            check(f"parse (bytes) vs lxml on {d['name']} >= 10", t["lxml"] / t["brindlex"],
                  t["lxml"] >= 10 * t["brindlex"])
            if "parse (str)" in d["times"]:
                t = d["times"]["parse (str)"]
                check(f"parse (str) vs lxml on {d['name']} >= 10", t["lxml"] / t["brindlex"],
                      t["lxml"] >= 10 * t["brindlex"])
    big = by_name.get("auction 200 MB")
    if big:
        m = big["memory"]
        r = m["lxml"]["seconds"] / m["brindlex"]["seconds"]
        check("parse vs lxml on auction 200 MB in a fresh process >= 5", r, r >= 5)
    for d in docs:
        m = d["memory"]
        r = m["brindlex"]["peak_added"] / m["lxml"]["peak_added"]
        check(f"memory vs lxml on {d['name']} <= 0.33", r, r <= 1 / 3)
        r = m["brindlex"]["peak_added"] / d["bytes"]
        check(f"memory vs input size on {d['name']} <= 3", r, r <= 3)
    for d in docs:
        for op, floor in (("to_xml compact (str)", 3), ("to_xml pretty (str)", 3),
                          ("validate (vs parsing the bytes)", 10)):
            t = d["times"].get(op)
            if t is None:
                continue
            check(f"{op} vs lxml on {d['name']} >= {floor}", t["lxml"] / t["brindlex"],
                  t["lxml"] >= floor * t["brindlex"])
    for d in docs:
        for op, t in d["times"].items():
            if op.startswith(("xpath:", "xpath_string:")):
                check(f"{op} vs lxml on {d['name']} >= 3", t["lxml"] / t["brindlex"],
                      t["lxml"] >= 3 * t["brindlex"])
        counts = d.get("xpath_counts")
        if counts:
            differ = [f"{label} ({b} against {lx})" for label, (b, lx) in counts.items() if b != lx]
            out.append(f"- xpath result counts on {d['name']}: as many as lxml's for "
                       f"{len(counts) - len(differ)} of {len(counts)} queries"
                       + (f"; different: {', '.join(differ)}" if differ else ""))
    small = by_name.get("auction 20 MB")
    if big and small:
        for op in ("parse (bytes)", "parse_file"):
            r = big["times"][op]["brindlex"] / small["times"][op]["brindlex"]
            check(f"scaling of {op} time, 200 MB / 20 MB <= 11", r, r <= 11)
        r = big["memory"]["brindlex"]["peak_added"] / small["memory"]["brindlex"]["peak_added"]
        check("scaling of memory, 200 MB / 20 MB <= 11", r, r <= 11)
    for name, r in core_by_file.items():
        if {"shred", "pugixml_default", "memchr"} <= r.keys():
            v = r["shred"] / r["pugixml_default"]
            check(f"core: shred vs pugixml parse_default on {name} >= 1.5", v, v >= 1.5)
            v = r["memchr"] / r["shred"]
            check(f"core: memchr pass vs shred on {name} <= 4", v, v <= 4)
    return out


def write_chart(docs, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(len(docs), 1, figsize=(10, 2.2 + 0.32 * sum(len(d["times"]) for d in docs)),
                             gridspec_kw={"height_ratios": [len(d["times"]) for d in docs]})
    if len(docs) == 1:
        axes = [axes]
    for ax, doc in zip(axes, docs):
        ops = list(doc["times"])
        y = range(len(ops))
        for offset, lib, colour in ((-0.2, "lxml", "tab:blue"), (0.2, "ElementTree", "tab:orange")):
            ratios = [doc["times"][op].get(lib, 0) / doc["times"][op]["brindlex"] for op in ops]
            ax.barh([i + offset for i in y], ratios, height=0.4, color=colour, label=f"vs {lib}")
        ax.axvline(1, color="black", linewidth=0.8)
        ax.set_xscale("log")
        ax.set_yticks(list(y))
        ax.set_yticklabels(ops, fontsize=7)
        ax.invert_yaxis()
        ax.set_title(f"{doc['name']}: times faster than the peer (log scale)", fontsize=9)
        ax.legend(fontsize=7, loc="lower right")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


# ---------------------------------------------------------------- main

def run_document(name, path, repeat, extras, memory_runs, real=False):
    data = path.read_bytes()
    try:
        text = data.decode("utf-8")
        etree.fromstring(text, lxml_parser())  # lxml refuses str with an encoding declaration
    except (UnicodeDecodeError, ValueError):
        text = None
    doc = {"name": name, "bytes": len(data), "repeat": repeat, "real": real,
           "elements": brindlex.parse(data).element_count, "times": {}}
    print(f"\n{name}: {len(data) / MB:.1f} MB, {doc['elements']:,} elements", flush=True)
    for op, fns in operations(path, data, text, extras):
        doc["times"][op] = interleaved_medians(fns, repeat)
        t = doc["times"][op]
        print(f"  {op:<44} brindlex {fmt_ms(t['brindlex']):>8} ms   lxml {fmt_ms(t.get('lxml')):>8} ms"
              f" ({fmt_ratio(t.get('lxml'), t['brindlex']):>7})   ElementTree "
              f"{fmt_ms(t.get('ElementTree')):>8} ms ({fmt_ratio(t.get('ElementTree'), t['brindlex']):>7})",
              flush=True)
    if "xpath" in extras:
        ours, theirs = brindlex.parse(data), etree.fromstring(data, lxml_parser()).getroottree()
        doc["xpath_counts"] = {label: (len(ours.xpath(q)), len(theirs.xpath(q))) for label, q in QUERIES}
        del ours, theirs
    del text, data
    gc.collect()
    doc["memory"] = memory_rows(path, doc["bytes"], memory_runs)
    m = doc["memory"]
    print("  fresh process peak MiB added: " + ", ".join(
        f"{lib} {fmt_mib(m[lib]['peak_added'])} ({fmt_ms(m[lib]['seconds'])} ms)" for lib in LIBRARIES))
    return doc


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", type=Path, help="real XML files to include")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions")
    parser.add_argument("--no-large", action="store_true", help="leave out the 200 MB document")
    parser.add_argument("--only-files", action="store_true", help="leave out the generated documents")
    parser.add_argument("--core-json", type=Path, help="Google Benchmark JSON of the C++ core")
    parser.add_argument("--out", type=Path, default=RESULTS_DIR)
    parser.add_argument("--child", nargs=2, metavar=("LIBRARY", "FILE"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child_parse(*args.child)
        return

    info = versions()
    docs = []
    generated = [] if args.only_files else GENERATED
    for name, generator, size, repeat, extras in generated:
        if args.no_large and size > 100 * MB:
            continue
        path = generated_document(name, generator, size)
        repeat = max(1, repeat // 3) if args.quick else repeat
        docs.append(run_document(name, path, repeat, extras, 1 if args.quick else 3))
    for path in args.files:
        docs.append(run_document(path.name, path, 3 if args.quick else 5, {"xpath", "walk"},
                                 1 if args.quick else 3, real=True))

    lines = ["# Brindlex benchmark results", ""]
    lines += [f"- {k}: {v}" for k, v in info.items()]
    lines += ["", "Times are medians of repeated runs in one process, the libraries taking turns "
              "within each round; \"vs lxml\" is lxml's time "
              "divided by Brindlex's (higher is better for Brindlex). MB = 10^6 bytes.", ""]
    core_by_file = {}
    if args.core_json and args.core_json.exists():
        core_lines, core_by_file = core_table(json.loads(args.core_json.read_text()))
        lines += core_lines + [""]
    lines += memory_table(docs) + [""]
    for doc in docs:
        lines += document_table(doc) + [""]
    targets = target_lines(docs, core_by_file)
    lines += ["## Targets", ""] + targets + [""]

    args.out.mkdir(parents=True, exist_ok=True)
    (args.out / "results.md").write_text("\n".join(lines))
    write_chart(docs, args.out / "results.png")
    print("\n" + "\n".join(lines))
    print(f"\nwritten: {args.out / 'results.md'}, {args.out / 'results.png'}")


if __name__ == "__main__":
    main()
