from _brindlex import Document, Element

class OwnedBuffer:
    def __len__(self) -> int: ...
    def __buffer__(self, flags: int, /) -> memoryview: ...

# length, null count, validity bitmap (absent without nulls), offsets, data,
# and whether the offsets are 64-bit.
_ColumnParts = tuple[int, int, OwnedBuffer | None, OwnedBuffer, OwnedBuffer, bool]

def node_values(target: Document | Element, query: str, decode: bool = False) -> list[str]: ...
def record_columns(
    document: Document, rows: str, decode: bool = False
) -> tuple[list[str], list[_ColumnParts], int]: ...
def query_columns(
    document: Document, rows: str, names: list[str], queries: list[str], decode: bool = False
) -> tuple[list[str], list[_ColumnParts], int]: ...
