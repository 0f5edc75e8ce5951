"""Any XPath 1.0 expression, evaluated from a Document or an Element."""

from __future__ import annotations

from _brindlex import Document, Element
from brindlex import _fast

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Union

    Value = Union[float, str, bool, list[Element]]


def evaluate(target: Document | Element, expr: str, *, timeout: float | None = None,
             **variables: str | int | float | bool) -> Value:
    """The value of the XPath 1.0 expression `expr`, as XPath gives it.

    A number is a `float`, a string a `str`, a boolean a `bool`, and a node-set
    a list of the views `xpath` gives (document order, each node once).
    Relative paths start at `target` (a Document's root element), absolute ones
    at the document. `$name` reads the keyword argument `name`.

        >>> doc = parse('<r><a n="1"/><a n="2"/></r>')
        >>> evaluate(doc, "count(a)"), evaluate(doc, "sum(a/@n) div $k", k=2)
        (2.0, 1.5)

    Raises `QuerySyntaxError` for text the engine cannot read, before any work,
    and ValueError for a variable that is not given or a value that is not a
    node-set where one must stand. The evaluation runs without the interpreter
    lock (other threads go on, Ctrl-C stops it); after `timeout` seconds it
    raises TimeoutError.
    """
    return _fast.evaluate(target, expr, variables, timeout)
