"""Formatting: a document written back with its layout replaced.

`Document.to_xml(pretty=True)` adds line breaks and indentation around
whatever whitespace the text already holds, so an indented file comes out
indented twice. `format_xml` replaces that whitespace instead: formatting
formatted text changes nothing.
"""

from __future__ import annotations

from _brindlex import Document, Element, parse
from brindlex import _fast


def format_xml(source: str | bytes | bytearray | Document | Element, *, indent: int = 2,
               compact: bool = False) -> str:
    """`source` written back as XML with its layout replaced.

    `source` is XML text (what `parse` accepts), a `Document` or an `Element`.
    A document comes with the declaration and the comments and processing
    instructions around its root element; an element with its subtree alone.

    Whitespace between elements is dropped: in element-only content
    (children that are elements, comments or processing instructions, with
    whitespace at most between them) each child goes on a line of its own,
    indented by `indent` spaces per level, or, with `compact=True`, straight
    after the one before, so the whole document is one line. An element with
    text or a CDATA section among its children (mixed content), or with
    whitespace alone, is written as it stands, everything inside it untouched.
    """
    if isinstance(indent, bool) or not isinstance(indent, int):
        raise TypeError(f"indent must be an int, not {type(indent).__name__}")
    if indent < 0:
        raise ValueError(f"indent must be 0 or more, not {indent}")
    target = source if isinstance(source, (Document, Element)) else parse(source)
    return _fast.format_xml(target, indent, bool(compact))
