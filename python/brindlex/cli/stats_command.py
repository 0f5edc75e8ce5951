"""`brindlex stats FILE`: size, element count, depth, names and parse time."""

import argparse

from brindlex.cli.inputs import add_errors_option, add_file_argument, read_input


def register(commands: "argparse._SubParsersAction[argparse.ArgumentParser]") -> None:
    parser = commands.add_parser(
        "stats",
        help="show size, element count, depth, names and parse time",
        description="Parse FILE and show its size in bytes, its number of elements, "
        "its maximum nesting depth, its number of distinct element names and the "
        "time the parse took.",
    )
    add_file_argument(parser)
    add_errors_option(parser)
    parser.set_defaults(run=run)


def run(args: argparse.Namespace) -> int:
    from brindlex.stats import measure  # dataclasses load slowly; only this command needs them

    stats = measure(read_input(args.file, args.errors))
    rows = [
        ("size", f"{stats.size} bytes"),
        ("elements", str(stats.elements)),
        ("max depth", str(stats.max_depth)),
        ("distinct names", str(len(stats.names))),
        ("parse time", f"{stats.parse_seconds * 1000:.3f} ms"),
    ]
    for label, value in rows:
        print(f"{label + ':':<16}{value}")
    return 0
