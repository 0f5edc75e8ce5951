"""The queries of bench_xpath.py on two builds of the module, in turn.

    python bench/bench_xpath_builds.py BEFORE_DIR AFTER_DIR [rounds] [size_in_MB]

Each directory holds an importable `_brindlex` (a site-packages or a build
tree). Every round runs one process per build, in turn, on the same
generated catalogue; a process times each query (best of three). The table
gives each build's median over the rounds and the median of the per-round
ratios after/before, so drift on a busy machine hits both sides alike.
"""
import json
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from bench_xpath import QUERIES  # noqa: E402
from gen_docs import auction_catalogue  # noqa: E402

CHILD = """
import json, sys, time
import _brindlex
queries = json.loads(sys.argv[2])
doc = _brindlex.parse(open(sys.argv[1], "rb").read())
times = {}
for label, query in queries:
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        doc.xpath(query)
        best = min(best, time.perf_counter() - start)
    times[label] = best
print(json.dumps(times))
"""


def run(build, path):
    out = subprocess.run([sys.executable, "-c", CHILD, path, json.dumps(QUERIES)],
                         env={"PYTHONPATH": build}, capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def main():
    before, after = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    size_mb = float(sys.argv[4]) if len(sys.argv) > 4 else 20
    with tempfile.NamedTemporaryFile(suffix=".xml") as f:
        f.write(auction_catalogue(int(size_mb * 1_000_000)).encode())
        f.flush()
        samples = [(run(before, f.name), run(after, f.name)) for _ in range(rounds)]
    print(f"{'query':<34}{'before ms':>11}{'after ms':>10}{'after/before':>14}")
    for label, _ in QUERIES:
        b = statistics.median(s[0][label] for s in samples)
        a = statistics.median(s[1][label] for s in samples)
        ratio = statistics.median(s[1][label] / s[0][label] for s in samples)
        print(f"{label:<34}{b * 1e3:>11.2f}{a * 1e3:>10.2f}{ratio:>14.2f}")


if __name__ == "__main__":
    main()
