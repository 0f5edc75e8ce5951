"""Tables whose columns outgrow their first estimate, on two builds of the
module, in turn: the cells are short for the first rows and longer after,
so that every column grows while it is read.

    python bench/bench_cell_growth.py BEFORE_DIR AFTER_DIR [rounds] [rows]

Each directory holds an importable `brindlex` and `_brindlex` (a
`pip install --target` folder, or a site-packages). Every round runs one
process per build, in turn; a process times read_table with inferred and
with child-path columns (best of three, after one untimed run). The table
gives each build's median over the rounds and the median of the per-round
ratios after/before.
"""
import json
import statistics
import subprocess
import sys

CHILD = """
import gc, json, sys, time
sys.path.insert(1, sys.argv[1])
import brindlex
rows = int(sys.argv[2])
cells = ['v' if i < 64 else 'v' * 40 for i in range(rows)]
xml = ('<r>' + ''.join('<row><a>%s</a><b>%s</b><c>%s</c></row>' % (v, v, v) for v in cells)
       + '</r>').encode()
times = {}
for name, columns in (('inferred', None), ('paths', {'a': 'a', 'b': 'b', 'c': 'c'})):
    brindlex.read_table(xml, '//row', columns)
    best = float('inf')
    for _ in range(3):
        gc.collect()
        start = time.perf_counter()
        brindlex.read_table(xml, '//row', columns)
        best = min(best, time.perf_counter() - start)
    times[name] = best
print(json.dumps(times))
"""


def run(build, rows):
    out = subprocess.run([sys.executable, "-c", CHILD, build, str(rows)],
                         env={"PYTHONPATH": build}, capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    before, after = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    rows = int(sys.argv[4]) if len(sys.argv) > 4 else 80000
    samples = [(run(before, rows), run(after, rows)) for _ in range(rounds)]
    print(f"{'columns':<12}{'before ms':>11}{'after ms':>10}{'after/before':>14}")
    for name in samples[0][0]:
        b = statistics.median(s[0][name] for s in samples)
        a = statistics.median(s[1][name] for s in samples)
        ratio = statistics.median(s[1][name] / s[0][name] for s in samples)
        print(f"{name:<12}{b * 1e3:>11.1f}{a * 1e3:>10.1f}{ratio:>14.2f}", flush=True)


if __name__ == "__main__":
    main()
