"""Brindlex: High-performance XML parser for Python.

The parser, the XPath engine, the writer and the checker live in the C++
extension `_brindlex`; this package re-exports them and adds the pure-Python
extras: values and tables straight from a document (`brindlex.values`,
`brindlex.read_table`, over the native module `brindlex._fast`), document
statistics (`brindlex.stats`) and the `brindlex` command line
(`brindlex.cli`).
"""

from _brindlex import Document, Element, parse, parse_file, validate
from brindlex.streaming import iter_batches
from brindlex.tables import read_table, values

__all__ = ["Document", "Element", "iter_batches", "parse", "parse_file", "read_table", "validate",
           "values"]
