"""`brindlex format FILE`: write a document back out, re-indented or on one line."""

import argparse
import sys

from brindlex.cli.inputs import add_errors_option, add_file_argument, read_input
from brindlex.formatting import format_xml


def register(commands: "argparse._SubParsersAction[argparse.ArgumentParser]") -> None:
    parser = commands.add_parser(
        "format",
        help="write the document back as indented XML",
        description="Write FILE back as XML: the declaration, then the comments, processing "
        "instructions and root element, one element per line, indented by --indent spaces "
        "per level. The whitespace between elements is replaced, so formatting a formatted "
        "file changes nothing; an element with text among its children (mixed content) is "
        "written exactly as it stands.",
    )
    add_file_argument(parser)
    add_errors_option(parser)
    parser.add_argument("--compact", action="store_true",
                        help="write everything on one line: the whitespace between elements "
                        "dropped, none added (mixed content as it stands)")
    parser.add_argument("--indent", type=_indent_width, default=2, metavar="N",
                        help="spaces per level of indentation (default: 2)")
    parser.set_defaults(run=run)


def _indent_width(text: str) -> int:
    try:
        width = int(text)
    except ValueError:
        width = -1
    if width < 0:
        raise argparse.ArgumentTypeError(f"not a number of spaces: {text!r}")
    return width


def run(args: argparse.Namespace) -> int:
    text = format_xml(read_input(args.file, args.errors), indent=args.indent,
                      compact=args.compact)
    # Indented output already ends with a line feed; compact output has none.
    sys.stdout.write(text if text.endswith("\n") else text + "\n")
    return 0
