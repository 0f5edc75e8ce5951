"""XPath queries on a generated ~20 MB catalogue: Brindlex against lxml.

Prints, per query, the median time of each library, the ratio and the number
of results (they agree for these queries: none of them reaches a node twice).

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
    ("attribute equality", "//person[@id='person500']"),
    ("numeric comparison on a child", "//open_auction[current > 200]"),
    ("positional predicate", "//open_auction/bidder[2]"),
    ("300th child of one parent", "/site/people/person[300]"),
    ("last() predicate", "//open_auction/bidder[last()]"),
    ("union", "//name | //quantity"),
    ("count() in a predicate", "//open_auction[count(bidder) > 3]"),
    ("contains() on a child", "//person[contains(emailaddress, '77')]"),
    ("parent step", "//personref/.."),
    ("ancestor step", "//initial/ancestor::open_auction"),
    ("count(*) in a predicate", "//mailbox[count(*) > 1]"),
    ("parent path in a predicate", "//date[../personref]"),
    ("following axis, first match", "//initial/following::current[1]"),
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
