"""read_table straight from the text against the node-table path and xml2arrow.

    python bench/bench_direct.py [--old-build DIR] [--pairs N] [--rounds N] [--mb MB]

Cases: iso_639-3.xml (Debian's iso-codes) and a file of attribute-heavy records
(gen_docs.attribute_heavy, `--mb` MB, under bench/data), each read with one
"@name" column per attribute of the rows, from bytes in memory.

In one process, paired rounds (the sides take turns in every round; medians):
`read_table(bytes, ...)` (the one pass over the text), `read_table(parse(bytes),
...)` (parse, then the node table: what `read_table(bytes, ...)` did before) and
xml2arrow's parser on the same bytes, every cell checked equal first.

With `--old-build DIR` (another build installed by `pip install --target DIR`),
processes of that build and of this one alternate, `--pairs` times, each timing
`read_table(bytes, ...)` over `--rounds` rounds: before and after, by build.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
ISO = Path("/usr/share/xml/iso-codes/iso_639-3.xml")
RECORD_ATTRIBUTES = 24


def records_file(mb):
    sys.path.insert(0, str(BENCH))
    from gen_docs import attribute_heavy

    path = BENCH / "data" / f"attribute_heavy-{mb}mb.xml"
    if not path.exists():
        path.parent.mkdir(exist_ok=True)
        path.write_text(attribute_heavy(mb << 20), encoding="utf-8")
    return path


def cases(mb):
    iso_columns = None  # every attribute of the rows, found below
    records = {"id": "@id", **{f"a{k}": f"@a{k}" for k in range(RECORD_ATTRIBUTES)}}
    return [("iso_639-3.xml", ISO, "iso_639_3_entries", "iso_639_3_entry", iso_columns),
            (f"records {mb} MB", records_file(mb), "records", "record", records)]


def paired_medians(calls, rounds):
    """Median seconds of each call, the calls taking turns in every round."""
    for call in calls.values():
        call()
    times = {name: [] for name in calls}
    for _ in range(rounds):
        for name, call in calls.items():
            start = time.perf_counter()
            result = call()
            times[name].append(time.perf_counter() - start)
            del result
    return {name: statistics.median(t) for name, t in times.items()}


def columns_of(path, row, columns):
    import brindlex

    if columns is None:
        inferred = brindlex.read_table(path, "//" + row)
        columns = {name: "@" + name for name in inferred.column_names}
    return columns


def same_process(mb, rounds):
    import pyarrow as pa

    import brindlex

    lines = ["| Document | MB | Rows x columns | one pass ms | parse + node table ms | xml2arrow ms "
             "| node table / one pass | xml2arrow / one pass |", "|---|---:|---:|---:|---:|---:|---:|---:|"]
    from bench_peers import xml2arrow_parser  # the same parser the peers benchmark times

    for label, path, root, row, columns in cases(mb):
        columns = columns_of(path, row, columns)
        data = path.read_bytes()
        peer = xml2arrow_parser(root, row, columns)
        ours = brindlex.read_table(data, "//" + row, columns)
        assert ours.equals(brindlex.read_table(brindlex.parse(data), "//" + row, columns))
        theirs = pa.Table.from_batches([peer.parse(data)["rows"]])
        for name in columns:
            if ours.column(name).to_pylist() != theirs.column(name).to_pylist():
                sys.exit(f"{label}: column {name} differs between brindlex and xml2arrow")
        t = paired_medians({
            "direct": lambda: brindlex.read_table(data, "//" + row, columns),
            "node": lambda: brindlex.read_table(brindlex.parse(data), "//" + row, columns),
            "xml2arrow": lambda: peer.parse(data),
        }, rounds)
        lines.append(f"| {label} | {len(data) / 1e6:.1f} | {ours.num_rows:,} x {ours.num_columns} "
                     f"| {t['direct'] * 1e3:,.1f} | {t['node'] * 1e3:,.1f} | {t['xml2arrow'] * 1e3:,.1f} "
                     f"| {t['node'] / t['direct']:.2f}x | {t['xml2arrow'] / t['direct']:.2f}x |")
        print(lines[-1], flush=True)
    return lines


def child(mb, rounds):
    """One process's median read_table time per case, as JSON."""
    import brindlex

    out = {}
    for label, path, _, row, columns in cases(mb):
        columns = columns_of(path, row, columns)
        data = path.read_bytes()
        out[label] = paired_medians({"t": lambda: brindlex.read_table(data, "//" + row, columns)},
                                    rounds)["t"]
    print(json.dumps(out))


def by_build(old_build, mb, pairs, rounds):
    def run(extra_path):
        env = dict(os.environ)
        if extra_path:
            env["PYTHONPATH"] = extra_path
        done = subprocess.run([sys.executable, __file__, "--child", "--mb", str(mb), "--rounds", str(rounds)],
                              capture_output=True, text=True, env=env, check=True)
        return json.loads(done.stdout.strip().splitlines()[-1])

    results = {"old": [], "new": []}
    for _ in range(pairs):
        results["old"].append(run(old_build))
        results["new"].append(run(None))
    lines = ["| Document | old build ms | this build ms | old / this |", "|---|---:|---:|---:|"]
    for label in results["new"][0]:
        old = statistics.median(r[label] for r in results["old"])
        new = statistics.median(r[label] for r in results["new"])
        lines.append(f"| {label} | {old * 1e3:,.1f} | {new * 1e3:,.1f} | {old / new:.2f}x |")
        print(lines[-1], flush=True)
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old-build")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--mb", type=int, default=100)
    parser.add_argument("--child", action="store_true")
    args = parser.parse_args()
    if args.child:
        child(args.mb, args.rounds)
        return
    same_process(args.mb, args.rounds)
    if args.old_build:
        by_build(args.old_build, args.mb, args.pairs, args.rounds)


if __name__ == "__main__":
    main()
