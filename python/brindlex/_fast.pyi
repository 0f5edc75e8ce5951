"""Native extraction of values and string columns from Brindlex documents."""

from _brindlex import Document, Element

class OwnedBuffer:
    """Native memory of a column, readable through the buffer protocol."""
    def __buffer__(self, flags: int, /) -> memoryview: ...
    def __len__(self) -> int: ...

# (length, null count, validity bitmap or None, offsets, data, 64-bit offsets)
Column = tuple[int, int, OwnedBuffer | None, OwnedBuffer, OwnedBuffer, bool]

def node_values(target: Document | Element, query: str, decode: bool = False) -> list[str]: ...
def record_columns(
    document: Document, rows: str, decode: bool = False
) -> tuple[list[str], list[Column], int]: ...
def query_columns(
    document: Document, rows: str, names: list[str], queries: list[str], decode: bool = False
) -> tuple[list[str], list[Column], int]: ...
