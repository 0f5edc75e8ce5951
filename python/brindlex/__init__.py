"""Brindlex: High-performance XML parser for Python.

The parser, the XPath engine, the writer and the checker live in the C++
extension `_brindlex`; this package re-exports them and adds the extras, over
its own native module `brindlex._fast`: `parse_file` of any source (a path,
bytes or a binary file object, compressed or in any encoding), values and
tables straight from a document (`values`, `read_table`), any XPath 1.0
expression (`evaluate`), records of files of any size (`iter_batches`, and
`brindlex.dask`), strict query checking (`check_query`), formatting that
replaces the layout (`format_xml`), document statistics (`brindlex.stats`)
and the `brindlex` command line (`brindlex.cli`). pyarrow is loaded by the
first table.
"""

from _brindlex import Document, Element, parse, validate
from brindlex.expressions import evaluate
from brindlex.formatting import format_xml
from brindlex.reading import parse_file
from brindlex.query_check import QuerySyntaxError, check_query
from brindlex.streaming import iter_batches
from brindlex.tables import read_table, values

from brindlex._version import __version__ as __version__

__all__ = ["Document", "Element", "QuerySyntaxError", "check_query", "evaluate", "format_xml",
           "iter_batches", "parse", "parse_file", "read_table", "validate", "values"]
