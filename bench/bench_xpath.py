"""XPath queries on a generated ~20 MB catalogue: Brindlex against lxml.

Prints, per query, the median time of each library, the ratio and the number
of results (they agree for these queries).

    python bench/bench_xpath.py [size_in_MB]
"""
import statistics
import sys
import time
from pathlib import Path

from lxml import etree

import _brindlex

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gen_docs import auction_catalogue  # noqa: E402

QUERIES = [
    ("descendant name test", "//item"),
    ("attribute equality", "//item[@id='item500']"),
    ("numeric comparison on a child", "//item[price > 500]"),
    ("positional predicate", "/site/item[300]"),
    ("last() predicate", "//item[last()]"),
    ("union", "//name | //quantity"),
    ("count() in a predicate", "//item[count(description/text/bold) = 1]"),
    ("contains() on text", "//name[contains(., 'gold')]"),
    ("parent step", "//bold/.."),
    ("ancestor step", "//bold/ancestor::item"),
]


def median_time(fn, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
        del result
    return statistics.median(times)


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    text = auction_catalogue(int(size_mb * 1_000_000))
    data = text.encode()
    doc = _brindlex.parse(data)
    tree = etree.fromstring(data).getroottree()
    print(f"document: {len(data) / 1e6:.1f} MB, {doc.element_count} elements")
    print(f"{'query':<34}{'brindlex ms':>12}{'lxml ms':>10}{'ratio':>8}{'results':>16}")
    for label, query in QUERIES:
        ours = median_time(lambda: doc.xpath(query), 5)
        theirs = median_time(lambda: tree.xpath(query), 5)
        counts = f"{len(doc.xpath(query))}/{len(tree.xpath(query))}"
        print(f"{label:<34}{ours * 1e3:>12.1f}{theirs * 1e3:>10.1f}{theirs / ours:>7.1f}x{counts:>16}")


if __name__ == "__main__":
    main()
