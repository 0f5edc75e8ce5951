"""`brindlex format FILE`: write a document back out, indented or on one line."""

import argparse
import sys

from _brindlex import parse
from brindlex.cli.inputs import add_errors_option, add_file_argument, read_input


def register(commands: "argparse._SubParsersAction[argparse.ArgumentParser]") -> None:
    parser = commands.add_parser(
        "format",
        help="write the document back as indented XML",
        description="Write FILE back as XML: the declaration, then the root element "
        "indented by two spaces per level.",
    )
    add_file_argument(parser)
    add_errors_option(parser)
    parser.add_argument("--compact", action="store_true",
                        help="write everything on one line, adding no whitespace")
    parser.set_defaults(run=run)


def run(args: argparse.Namespace) -> int:
    text = parse(read_input(args.file, args.errors)).to_xml(pretty=not args.compact)
    # Pretty output already ends with a line feed; compact output has none.
    sys.stdout.write(text if text.endswith("\n") else text + "\n")
    return 0
