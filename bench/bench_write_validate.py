"""Writing and checking a ~20 MB auction catalogue: _brindlex against lxml.

Times Document.to_xml (compact and pretty) against lxml.etree.tostring
(pretty_print False and True) on the same document, and validate() against
lxml.etree.fromstring of the same bytes. Each figure is the median of several
runs in this process. _brindlex's to_xml figures include decoding the output
into a str; lxml.etree.tostring returns bytes.

    .venv/bin/python bench/bench_write_validate.py [--mb 20] [--runs 5]
"""
import argparse
import gc
import random
import statistics
import time

from lxml import etree

import _brindlex

WORDS = ["antique", "chart", "harbour", "café", "Łódź", "naïve", "日本", "mint", "signed",
         "first", "edition", "brass", "oak", "Ångström", "rare", "lot", "box", "set"]
CATEGORIES = ["books", "maps", "coins", "stamps", "clocks", "prints"]
SELLERS = ["Ana &amp; Ben", "Łukasz", "Chloé", "Zoë &#38; co", "Søren", "Mateo &lt;shop&gt;"]


def phrase(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def item(rng, i):
    bids = "".join(
        f'<bid user="u{rng.randrange(10_000)}" time="2026-12-{rng.randrange(1, 29):02d}T'
        f'{rng.randrange(24):02d}:{rng.randrange(60):02d}">{rng.randrange(100, 99_999) / 100:.2f}</bid>'
        for _ in range(rng.randrange(0, 5))
    )
    return (
        f'<item id="i{i}" category="{rng.choice(CATEGORIES)}" featured="{"yes" if i % 7 == 0 else "no"}">'
        f"<title>{phrase(rng, 3)}</title>"
        f'<price currency="EUR">{rng.randrange(100, 999_999) / 100:.2f}</price>'
        f'<quantity>{rng.randrange(1, 20)}</quantity>'
        f"<seller rating=\"{rng.randrange(10, 50) / 10}\">{rng.choice(SELLERS)}</seller>"
        f'<bids count="{bids.count("<bid ")}">{bids}</bids>'
        f"<description>{phrase(rng, 4)} <b>{phrase(rng, 1)}</b> &amp; {phrase(rng, 3)} &#169; "
        f"<i>{phrase(rng, 2)}</i> &lt;{rng.randrange(1000)}&gt;</description>"
        f"</item>"
    )


def make_catalogue(target_bytes):
    rng = random.Random(20261201)
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<catalog date="2026-12-01">']
    size = len(parts[0])
    i = 0
    while size < target_bytes:
        chunk = item(rng, i)
        parts.append(chunk)
        size += len(chunk.encode("utf-8"))
        i += 1
    parts.append("</catalog>")
    return "".join(parts).encode("utf-8")


def median_seconds(fn, runs):
    times = []
    for _ in range(runs):
        gc.collect()
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=float, default=20.0, help="document size in MB")
    parser.add_argument("--runs", type=int, default=5, help="runs per figure")
    args = parser.parse_args()

    data = make_catalogue(int(args.mb * 1_000_000))
    doc = _brindlex.parse(data)
    root = etree.fromstring(data)
    print(f"document: {len(data) / 1e6:.1f} MB, {doc.element_count:,} elements; "
          f"median of {args.runs} runs")

    rows = [
        ("write compact", lambda: doc.to_xml(False),
         "tostring(pretty_print=False)", lambda: etree.tostring(root, pretty_print=False)),
        ("write pretty", lambda: doc.to_xml(True),
         "tostring(pretty_print=True)", lambda: etree.tostring(root, pretty_print=True)),
        ("validate", lambda: _brindlex.validate(data),
         "fromstring", lambda: etree.fromstring(data)),
    ]
    print(f"{'operation':<15}{'_brindlex ms':>14}{'lxml ms':>10}{'lxml/_brindlex':>16}  lxml call")
    for name, ours, lxml_name, theirs in rows:
        ours_s = median_seconds(ours, args.runs)
        theirs_s = median_seconds(theirs, args.runs)
        print(f"{name:<15}{ours_s * 1e3:>14.1f}{theirs_s * 1e3:>10.1f}{theirs_s / ours_s:>15.2f}x  {lxml_name}")


if __name__ == "__main__":
    main()
