"""Query checking and result values for the brindlex package"""

def check(query: str | bytes) -> tuple[int, str] | None:
    """The (byte offset, reason) of the first problem of a query, or None."""

def string_values(xml: str | bytes, query: str | bytes) -> list[str]:
    """The string value of each result of a document query."""
