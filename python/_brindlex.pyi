"""Brindlex: High-performance XML parser for Python"""

from typing import type_check_only

# Every `str` argument also takes bytes or a bytearray, whose bytes are used unchanged.
_Text = str | bytes | bytearray

@type_check_only
class _BoundClassType(type):
    """The metaclass the binding library gives every class it registers."""

class Document(metaclass=_BoundClassType):
    """A parsed XML document: the node table and the source text it points into.

    Parsing never fails for malformed XML. Text, names and attribute values
    read back as written: references such as `&amp;` are not decoded.
    """

    def __init__(self, xml: _Text) -> None:
        """Parse `xml`, as `parse(xml)` does."""
    @property
    def root(self) -> Element:
        """The first element at the top level of the document."""
    def xpath(self, query: _Text, /) -> list[Element]:
        """The nodes an XPath query selects: relative paths start at the root
        element, absolute ones at the document. Attributes and text nodes come
        back as Elements too. A query the engine cannot read is cut short."""
    def xpath_string(self, query: _Text, /) -> str:
        """The string value of the first node `query` selects, as written; ""
        when it selects nothing."""
    def to_xml(self, pretty: bool = True) -> str:
        """The document written back: the XML declaration, then the root
        element, indented by two spaces per level when `pretty` (whitespace
        text already in the document is kept), else on one line as stored.
        References are copied as written, not escaped again."""
    @property
    def element_count(self) -> int:
        """The number of elements in the document."""

class Element(metaclass=_BoundClassType):
    """A view of one node of a Document: an element, or an attribute or text
    node a query selected. It keeps its Document alive. Text reads back as
    written, references undecoded."""

    @property
    def name(self) -> str:
        """The element's or attribute's name, prefix included; "" for text."""
    @property
    def text(self) -> str:
        """All text below the node, in document order, CDATA content included,
        as written; a text node's own text; "" for an attribute (its value is
        `attr(name)` of its element, or what `xpath_string` gives)."""
    @property
    def attrs(self) -> dict[str, str]:
        """The attributes, name to value as written, in document order."""
    @property
    def children(self) -> list[Element]:
        """The child elements, in document order (text is left out)."""
    def attr(self, name: _Text, /) -> str:
        """The value of attribute `name` as written, or "" when it is missing."""
    def xpath(self, query: _Text, /) -> list[Element]:
        """The nodes an XPath query selects, every path starting at this
        element (so `|` is not a union here)."""
    def to_xml(self, pretty: bool = True) -> str:
        """The element and everything below it written back, indented by two
        spaces per level when `pretty`, else on one line as stored."""
    def __repr__(self) -> str:
        """`<Element 'name'>`."""

def parse(xml: _Text) -> Document:
    """Parse an XML string into a Document."""

def parse_file(path: _Text) -> Document:
    """Parse an XML file into a Document. Its bytes are read as they are:
    `brindlex.parse_file` also decompresses and transcodes, and takes Paths."""

def validate(xml: _Text) -> list[str]:
    """Check tag structure only: report end tags that match no open element,
    that do not match the innermost open element, and elements left open.
    Attributes, references, characters and the declaration are not checked.
    Returns the problems as messages; an empty list means none was found."""
