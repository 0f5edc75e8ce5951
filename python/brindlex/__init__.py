"""Brindlex: High-performance XML parser for Python.

The parser, the XPath engine, the writer and the checker live in the C++
extension `_brindlex`; this package re-exports them and adds the extras:
strict query checking (`check_query`), document statistics (`brindlex.stats`)
and the `brindlex` command line (`brindlex.cli`).
"""

from _brindlex import Document, Element, parse, parse_file, validate
from brindlex.query_check import QuerySyntaxError, check_query

__all__ = ["Document", "Element", "QuerySyntaxError", "check_query", "parse", "parse_file",
           "validate"]
