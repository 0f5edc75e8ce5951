"""What one `read_table` call costs, in three settings, against xml2arrow.

    taskset -c A,B python bench/bench_table_call.py [--old-build DIR] [--pairs N]

On iso_639-3.xml with one "@name" column per attribute of the rows, from
bytes in memory: in a loop; in rounds each after a garbage collection and
the peer's run (as bench_peers.py times it); and after a pause of 0.2 s, long
enough for the helper thread to have retired, as a user's single call finds
it. With `--old-build DIR` (another build installed by `pip install --target
DIR`) the two builds run in alternating child processes, `--pairs` times.
"""

import argparse
import gc
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

DOCUMENT = Path("/usr/share/xml/iso-codes/iso_639-3.xml")
ROWS = "iso_639_3_entry"


def timed(fn):
    start = time.perf_counter()
    result = fn()
    elapsed = time.perf_counter() - start
    del result
    return elapsed


def peer_parser(columns):
    import xml2arrow

    fields = "".join(f"      - name: {name}\n        xml_path: /iso_639_3_entries/{ROWS}/{query}\n"
                     "        data_type: Utf8\n        nullable: true\n"
                     for name, query in columns.items())
    with tempfile.NamedTemporaryFile("w", suffix=".yaml", delete=False) as f:
        f.write("tables:\n  - name: rows\n    xml_path: /iso_639_3_entries\n    levels: []\n"
                f"    fields:\n{fields}")
    return xml2arrow.XmlToArrowParser(f.name)


def measure():
    import brindlex

    data = DOCUMENT.read_bytes()
    columns = {name: "@" + name for name in brindlex.read_table(data, "//" + ROWS).column_names}
    peer = peer_parser(columns)
    ours = lambda: brindlex.read_table(data, "//" + ROWS, columns)  # noqa: E731
    loop = statistics.median(timed(ours) for _ in range(200))
    rounds, theirs = [], []
    for _ in range(40):
        gc.collect()
        rounds.append(timed(ours))
        gc.collect()
        theirs.append(timed(lambda: peer.parse(data)))
    idle = []
    for _ in range(15):
        time.sleep(0.2)
        idle.append(timed(ours))
    rounds, theirs = statistics.median(rounds), statistics.median(theirs)
    return (f"loop {loop * 1e3:.2f} ms | rounds {rounds * 1e3:.2f} ms | xml2arrow "
            f"{theirs * 1e3:.2f} ms ({theirs / rounds:.2f}x) | after 0.2 s idle "
            f"{statistics.median(idle) * 1e3:.2f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--old-build")
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child or not args.old_build:
        print(measure(), flush=True)
        return
    for _ in range(args.pairs):
        for label, path in (("old ", args.old_build), ("this", "")):
            env = dict(os.environ, PYTHONPATH=path)
            line = subprocess.run([sys.executable, __file__, "--child"], env=env, check=True,
                                  capture_output=True, text=True).stdout.strip()
            print(f"{label} | {line}", flush=True)


if __name__ == "__main__":
    main()
