"""Writing and checking a ~20 MB auction catalogue: _brindlex against lxml.

Times Document.to_xml (compact and pretty) against lxml.etree.tostring
(pretty_print False and True) on the same document, brindlex.format_xml (which
replaces the layout) against tostring(pretty_print=True) of a tree parsed with
remove_blank_text=True (lxml's way to re-indent), both from a parsed document
and from the text, and validate() against lxml.etree.fromstring of the same
bytes. Each figure is the median of several
runs in this process. _brindlex's to_xml figures include decoding the output
into a str; lxml.etree.tostring returns bytes.

    .venv/bin/python bench/bench_write_validate.py [--mb 20] [--runs 5]
"""
import argparse
import gc
import statistics
import sys
import time
from pathlib import Path

from lxml import etree

import _brindlex
import brindlex

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gen_docs import auction_catalogue  # noqa: E402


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

    data = auction_catalogue(int(args.mb * 1_000_000)).encode("utf-8")
    doc = _brindlex.parse(data)
    root = etree.fromstring(data)
    blank_free = etree.XMLParser(remove_blank_text=True)
    stripped = etree.fromstring(data, blank_free)
    print(f"document: {len(data) / 1e6:.1f} MB, {doc.element_count:,} elements; "
          f"median of {args.runs} runs")

    rows = [
        ("write compact", lambda: doc.to_xml(False),
         "tostring(pretty_print=False)", lambda: etree.tostring(root, pretty_print=False)),
        ("write pretty", lambda: doc.to_xml(True),
         "tostring(pretty_print=True)", lambda: etree.tostring(root, pretty_print=True)),
        ("format", lambda: brindlex.format_xml(doc),
         "tostring(pretty_print=True), blank text removed",
         lambda: etree.tostring(stripped, pretty_print=True)),
        ("format text", lambda: brindlex.format_xml(data),
         "the same, after fromstring(remove_blank_text=True)",
         lambda: etree.tostring(etree.fromstring(data, blank_free), pretty_print=True)),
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
