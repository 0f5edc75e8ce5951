"""Strict checking of XPath queries.

The query methods of `Document` and `Element` never raise: a query they cannot
read to the end is cut short, and missing closing brackets, parentheses and
quotes are made up for. `check_query` reads a query with the same parsers and
raises `QuerySyntaxError` where they would stop or make up for something.
"""

from brindlex._fast import check_query as check


class QuerySyntaxError(ValueError):
    """A query the engine cannot read completely.

    `query` is the query as given, `position` the byte offset (in its UTF-8
    form) of the problem, `reason` what is wrong there. The message shows the
    query with a caret under that place.
    """

    # Tracebacks and reprs name it where users reach it.
    __module__ = "brindlex"

    def __init__(self, query: str | bytes, position: int, reason: str) -> None:
        self.query = query
        self.position = position
        self.reason = reason
        super().__init__(_message(query, position, reason))

    def __reduce__(self) -> tuple[type, tuple[str | bytes, int, str]]:
        # Rebuilt from its parts (a worker process hands it back pickled).
        return (type(self), (self.query, self.position, self.reason))


def check_query(query: str | bytes) -> None:
    """Return nothing when a document query reads completely; raise
    `QuerySyntaxError` at the first place where the engine would stop in it, an
    unknown axis or function name, or a missing "]", ")" or closing quote."""
    problem = check(query)
    if problem is not None:
        position, reason = problem
        raise QuerySyntaxError(query, position, reason)


def _message(query: str | bytes, position: int, reason: str) -> str:
    data = query.encode("utf-8") if isinstance(query, str) else bytes(query)
    before = data[:position].decode("utf-8", errors="replace")
    shown = data.decode("utf-8", errors="replace")
    # Line breaks and tabs are shown as spaces, so the caret lines up.
    flat = shown.translate({ord(c): " " for c in "\t\n\r\v\f"})
    return f"{reason} at position {position}:\n  {flat}\n  {' ' * len(before)}^"
