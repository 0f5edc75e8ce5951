"""Queries on one document from one thread and from two at once.

    python bench/bench_threads.py [size_in_MB] [rounds]

Queries run without the interpreter lock, so two threads sharing one
document should answer close to twice as many queries per second as one.
Rounds alternate one thread and two, and the table gives the median of each
and of the paired speed-up.
"""
import statistics
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_xpath import QUERIES  # noqa: E402
from gen_docs import auction_catalogue  # noqa: E402

import brindlex  # noqa: E402

# The queries that take a few milliseconds or more: a thread's start costs
# nothing next to them.
WORK = [query for label, query in QUERIES if "300th" not in label]


def run_all(doc, repeat):
    for _ in range(repeat):
        for query in WORK:
            doc.xpath(query)


def timed(doc, threads, repeat):
    workers = [threading.Thread(target=run_all, args=(doc, repeat)) for _ in range(threads)]
    start = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return time.perf_counter() - start


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    doc = brindlex.parse(auction_catalogue(int(size_mb * 1_000_000)).encode())
    one, two, speedups = [], [], []
    for _ in range(rounds):
        a = timed(doc, 1, 2)      # 2 passes on one thread
        b = timed(doc, 2, 2)      # 2 passes on each of two threads: twice the work
        one.append(a)
        two.append(b)
        speedups.append(2 * a / b)
    print(f"document: {size_mb:.0f} MB, {len(WORK)} queries a pass")
    print(f"one thread, 2 passes:        {statistics.median(one) * 1e3:8.0f} ms")
    print(f"two threads, 2 passes each:  {statistics.median(two) * 1e3:8.0f} ms")
    print(f"throughput, two threads / one: {statistics.median(speedups):.2f}x")


if __name__ == "__main__":
    main()
