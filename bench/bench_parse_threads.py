"""One parse on one thread and on two, against pugixml's load_buffer.

    taskset -c 2,3 .venv/bin/python bench/bench_parse_threads.py [--rounds 15] [FILE...]

Times _brindlex.parse on the bytes of each file (the generated 20 MB auction
catalogue when none is given) in paired rounds: each round parses with
the calling thread pinned to one CPU (one thread), on two threads and with pugixml's
load_buffer (when the binding is installed), in that process, in turns (the
order rotating from round to round), so that drifts of the machine fall on
all three alike. Each turn parses three times and keeps the fastest: the
first parse after another library's meets memory that library has just
given back, whose pages are fresh again, and on this kind of machine a fresh
page costs as long as parsing it. Prints the
medians as MB/s (10^6 bytes), and the medians of the paired ratios: two
threads over one, and two threads over pugixml. Run it pinned to two cores:
with one usable CPU the parse never takes a second thread.
"""
import argparse
import gc
import os
import statistics
import sys
import time
from contextlib import contextmanager
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gen_docs import auction_catalogue  # noqa: E402

import _brindlex  # noqa: E402

try:
    from pugixml import pugi
except ImportError:
    pugi = None

TRIES_PER_TURN = 3


def timed(parse, data):
    gc.collect()
    start = time.perf_counter()
    result = parse(data)
    seconds = time.perf_counter() - start
    del result
    return seconds


@contextmanager
def on_one_cpu():
    """The calling thread pinned to one of its CPUs for the block: it then
    parses on one thread."""
    cpus = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(cpus)})
    try:
        yield
    finally:
        os.sched_setaffinity(0, cpus)


def parse_one_thread(data):
    with on_one_cpu():
        return _brindlex.parse(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    inputs = [(path, Path(path).read_bytes()) for path in args.files]
    if not inputs:
        inputs = [("auction catalogue 20 MB", auction_catalogue(20_000_000, seed=1).encode())]
    print(f"usable CPUs: {len(os.sched_getaffinity(0))}; medians of {args.rounds} paired rounds")
    print(f"{'input':<28} {'MB':>6} {'1 thread':>9} {'2 threads':>9} {'pugixml':>8}   "
          f"{'2 vs 1':>6} {'2 vs pugixml':>12}")
    for name, data in inputs:
        one, two, peer = [], [], []
        document = pugi.XMLDocument() if pugi else None

        def load_buffer(source):
            return document.load_buffer(source, len(source))

        parse_one_thread(data), _brindlex.parse(data)  # warm-up
        if document:
            load_buffer(data)
        turns = [(one, parse_one_thread), (two, _brindlex.parse)]
        if document:
            turns.append((peer, load_buffer))
        for round_number in range(args.rounds):
            shift = round_number % len(turns)
            for times, parse in turns[shift:] + turns[:shift]:
                times.append(min(timed(parse, data) for _ in range(TRIES_PER_TURN)))
        mb = len(data) / 1e6
        speed_up = statistics.median(a / b for a, b in zip(one, two))
        peer_mbs = f"{mb / statistics.median(peer):>8.0f}" if peer else f"{'-':>8}"
        peer_ratio = f"{statistics.median(p / b for p, b in zip(peer, two)):>11.2f}x" if peer else f"{'-':>12}"
        print(f"{Path(name).name:<28} {mb:>6.1f} {mb / statistics.median(one):>9.0f} "
              f"{mb / statistics.median(two):>9.0f} {peer_mbs}   {speed_up:>5.2f}x {peer_ratio}")


if __name__ == "__main__":
    main()
