"""iter_batches of this build against another build, in paired rounds.

Each run is a fresh process pinned to the CPUs given, streaming the record
file of bench_stream.py (the rows and columns bench_peers.py streams) with one
worker per CPU; the builds take turns, and every run reports its time, its
rows and the peak resident memory (VmHWM) of its process.

    taskset -c 2,3 .venv/bin/python bench/bench_stream_blocks.py --old-build DIR \\
        [--cpus 2,3 --cpus 2,3,10,11] [--rounds 5] [--mb 1000]

DIR holds another build installed with `pip install --target DIR .`.
"""
import argparse
import json
import statistics
import subprocess
import sys
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))

import bench_stream  # noqa: E402

CHILD = """
import json, re, sys, time
if sys.argv[1]:
    sys.path.insert(0, sys.argv[1])
import brindlex
columns = json.loads(sys.argv[3])
start = time.perf_counter()
rows = 0
for batch in brindlex.iter_batches(sys.argv[2], "item", columns, decode=True,
                                   threads=int(sys.argv[4])):
    rows += batch.num_rows
seconds = time.perf_counter() - start
with open("/proc/self/status") as status:
    peak = int(re.search(r"VmHWM:\\s+(\\d+) kB", status.read()).group(1)) * 1024
print(json.dumps({"seconds": seconds, "rows": rows, "peak": peak, "module": brindlex.__file__}))
"""


def run(build, path, cpus):
    command = ["taskset", "-c", cpus, sys.executable, "-c", CHILD, build, str(path),
               json.dumps(bench_stream.COLUMNS), str(len(cpus.split(",")))]
    return json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--old-build", required=True)
    parser.add_argument("--cpus", action="append", help="CPU list for taskset (repeatable)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--mb", type=int, default=1000)
    args = parser.parse_args()
    path, facts = bench_stream.record_file(args.mb * bench_stream.MB)
    bench_stream.warm(path)
    print(f"{path.name}: {facts['bytes'] / 1e6:,.0f} MB, {facts['records']:,} records")
    print("| CPUs | this build s | MB/s | peak RSS MB | other build s | MB/s | peak RSS MB | speed-up |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for cpus in args.cpus or ["2,3"]:
        times = {"new": [], "old": []}
        peaks = {"new": [], "old": []}
        for _ in range(args.rounds):
            for key, build in (("old", args.old_build), ("new", "")):
                result = run(build, path, cpus)
                if result["rows"] != facts["records"]:
                    sys.exit(f"{key}: {result['rows']} rows, {facts['records']} records")
                times[key].append(result["seconds"])
                peaks[key].append(result["peak"])
        new, old = statistics.median(times["new"]), statistics.median(times["old"])
        mbs = lambda s: f"{facts['bytes'] / 1e6 / s:,.0f}"  # noqa: E731
        print(f"| {cpus} | {new:.3f} | {mbs(new)} | {max(peaks['new']) / 1e6:,.0f} | {old:.3f} | "
              f"{mbs(old)} | {max(peaks['old']) / 1e6:,.0f} | {old / new:.2f}x |", flush=True)


if __name__ == "__main__":
    main()
