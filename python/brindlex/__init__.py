"""Brindlex: High-performance XML parser for Python.

The parser, the XPath engine, the writer and the checker live in the C++
extension `_brindlex`; this package re-exports them and adds the pure-Python
extras: document statistics (`brindlex.stats`) and the `brindlex` command line
(`brindlex.cli`).
"""

from _brindlex import Document, Element, parse, parse_file, validate

from brindlex._version import __version__ as __version__

__all__ = ["Document", "Element", "parse", "parse_file", "validate"]
