"""The format `brindlex table` writes: given with --format, or told by the
output file's suffix; binary formats never go to a terminal."""

from __future__ import annotations

import os
import sys

# typing is for the type checker only: importing it would slow every command's start-up.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import TextIO

# --format choices, and the suffixes that name them.
FORMATS = ("csv", "parquet", "jsonl", "arrow")
FORMAT_OF_SUFFIX = {
    ".csv": "csv",
    ".parquet": "parquet",
    ".jsonl": "jsonl",
    ".ndjson": "jsonl",
    ".feather": "arrow",
    ".arrow": "arrow",
}
BINARY_FORMATS = ("parquet", "arrow")


def output_format(requested: str | None, output: str | None, stdout: TextIO = sys.stdout) -> str:
    """The format to write: `requested` when given, else the one `output`'s
    suffix names, else CSV on standard output. ValueError for a suffix that
    names none, and for a binary format bound for a terminal."""
    if requested is not None:
        form = requested
    elif output is None:
        form = "csv"
    else:
        suffix = os.path.splitext(output)[1].lower()
        if suffix not in FORMAT_OF_SUFFIX:
            known = ", ".join(FORMAT_OF_SUFFIX)
            raise ValueError(f"cannot tell the format of {output} from its name (known: "
                             f"{known}); give --format {'|'.join(FORMATS)}")
        form = FORMAT_OF_SUFFIX[suffix]
    if output is None and form in BINARY_FORMATS and stdout.isatty():
        raise ValueError(f"{form} is binary and standard output is a terminal; write it to a "
                         "file with -o or redirect standard output")
    return form
