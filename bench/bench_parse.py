"""Parsing throughput of _brindlex against lxml on an auction catalogue.

Generates the document (deterministic, see gen_docs.py), then times, in this
one process, _brindlex.parse from str and from bytes and lxml.etree.fromstring
from str and from bytes. Prints the median of repeated runs as MB/s (MB = 10^6
bytes of UTF-8 input) and each _brindlex figure as a multiple of lxml's on the
same kind of input. When the pugixml binding from PyPI is installed, its
load_buffer on the bytes is timed too, with _brindlex's bytes figure as a
multiple of it.

    .venv/bin/python bench/bench_parse.py [--size-mb 20] [--repeat 9] [--seed 1]
"""
import argparse
import gc
import statistics
import time

from lxml import etree

import _brindlex

try:
    from pugixml import pugi
except ImportError:
    pugi = None
from gen_docs import auction_catalogue


def median_seconds(parse, source, repeat):
    """Median wall time of parse(source); the result is freed outside the timing."""
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = parse(source)
        times.append(time.perf_counter() - start)
        del result
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mb", type=float, default=20.0)
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    text = auction_catalogue(int(args.size_mb * 1_000_000), seed=args.seed)
    data = text.encode("utf-8")
    megabytes = len(data) / 1e6

    # Both parsers must see the same document before their times mean anything.
    ours = _brindlex.parse(data).element_count
    theirs = sum(1 for _ in etree.fromstring(data).iter(etree.Element))
    if ours != theirs:
        raise SystemExit(f"element counts differ: _brindlex {ours}, lxml {theirs}")

    cases = [
        ("str", "_brindlex.parse", _brindlex.parse, text),
        ("str", "lxml.etree.fromstring", etree.fromstring, text),
        ("bytes", "_brindlex.parse", _brindlex.parse, data),
        ("bytes", "lxml.etree.fromstring", etree.fromstring, data),
    ]
    results = {}
    for kind, name, parse, source in cases:
        parse(source)  # warm-up
        results[kind, name] = median_seconds(parse, source, args.repeat)

    print(f"auction catalogue: {len(data):,} bytes ({len(text):,} characters), "
          f"{ours:,} elements, seed {args.seed}; median of {args.repeat} runs")
    print(f"{'input':<6} {'_brindlex MB/s':>15} {'lxml MB/s':>10} {'ratio':>7}   "
          f"{'_brindlex ms':>12} {'lxml ms':>8}")
    for kind in ("str", "bytes"):
        ours_s = results[kind, "_brindlex.parse"]
        lxml_s = results[kind, "lxml.etree.fromstring"]
        print(f"{kind:<6} {megabytes / ours_s:>15.1f} {megabytes / lxml_s:>10.1f} "
              f"{lxml_s / ours_s:>6.2f}x   {ours_s * 1e3:>12.1f} {lxml_s * 1e3:>8.1f}")
    if pugi is not None:
        document = pugi.XMLDocument()

        def load_buffer(source):
            # The document is reused, as a program loading one file after
            # another would; each load replaces the last tree.
            return document.load_buffer(source, len(source))

        load_buffer(data)  # warm-up
        pugi_s = median_seconds(load_buffer, data, args.repeat)
        ours_s = results["bytes", "_brindlex.parse"]
        print(f"bytes: pugixml load_buffer {megabytes / pugi_s:.1f} MB/s ({pugi_s * 1e3:.1f} ms); "
              f"_brindlex.parse {pugi_s / ours_s:.2f}x of it")


if __name__ == "__main__":
    main()
