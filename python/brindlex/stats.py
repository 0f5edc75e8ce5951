"""Size, shape and parse time of one XML document."""

import time
from dataclasses import dataclass

from _brindlex import Document, parse


@dataclass(frozen=True)
class DocumentStats:
    size: int
    """Length of the XML text in bytes."""
    elements: int
    max_depth: int
    """Nesting levels of the deepest element; a top-level element is at level 1."""
    names: frozenset[str]
    """Distinct element names."""
    parse_seconds: float


def measure(xml: bytes) -> DocumentStats:
    """Parse `xml`, timing only the parse, and describe the document."""
    start = time.perf_counter()
    doc = parse(xml)
    parse_seconds = time.perf_counter() - start
    max_depth, names = _shape(doc)
    return DocumentStats(len(xml), doc.element_count, max_depth, names, parse_seconds)


def _shape(doc: Document) -> tuple[int, frozenset[str]]:
    # Walk from the document node ("/") rather than doc.root, so that every
    # top-level element counts, not just the first.
    (document_node,) = doc.xpath("/")
    stack = [(child, 1) for child in document_node.children]
    max_depth = 0
    names: set[str] = set()
    while stack:
        element, depth = stack.pop()
        max_depth = max(max_depth, depth)
        names.add(element.name)
        stack.extend((child, depth + 1) for child in element.children)
    return max_depth, frozenset(names)
