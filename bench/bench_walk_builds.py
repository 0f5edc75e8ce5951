"""Parse plus the full walk of bench_peers.py's walk rows, on two builds of
the module, in turn.

    python bench/bench_walk_builds.py BEFORE_DIR AFTER_DIR [rounds] FILE...

Each directory holds an importable `brindlex` and `_brindlex` (a
`pip install --target` folder, or a site-packages). Every round runs one
process per build, in turn, on each file; a process times the parse and
walk (best of three, after one untimed run). The table gives each build's
median over the rounds and the median of the per-round ratios
after/before, so drift on a busy machine hits both sides alike.
"""
import json
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

CHILD = """
import gc, json, sys, time
sys.path.insert(1, sys.argv[1])
import brindlex
from suite import walk_brindlex
data = open(sys.argv[2], "rb").read()
walk_brindlex(brindlex.parse(data).root)
best = float("inf")
for _ in range(3):
    gc.collect()
    start = time.perf_counter()
    walk_brindlex(brindlex.parse(data).root)
    best = min(best, time.perf_counter() - start)
print(json.dumps(best))
"""


def run(build, path):
    out = subprocess.run([sys.executable, "-c", CHILD, str(HERE), path],
                         env={"PYTHONPATH": build}, capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    before, after = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    rounds = int(rest.pop(0)) if rest[0].isdigit() else 5
    print(f"{'file':<34}{'before ms':>11}{'after ms':>10}{'after/before':>14}")
    for path in rest:
        samples = [(run(before, path), run(after, path)) for _ in range(rounds)]
        b = statistics.median(s[0] for s in samples)
        a = statistics.median(s[1] for s in samples)
        ratio = statistics.median(s[1] / s[0] for s in samples)
        print(f"{Path(path).name:<34}{b * 1e3:>11.1f}{a * 1e3:>10.1f}{ratio:>14.2f}", flush=True)


if __name__ == "__main__":
    main()
