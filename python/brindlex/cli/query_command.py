"""`brindlex query FILE XPATH`: print what an XPath query selects."""

import argparse

from _brindlex import Element, parse
from brindlex.cli.inputs import add_file_argument, read_input


def register(commands: "argparse._SubParsersAction[argparse.ArgumentParser]") -> None:
    parser = commands.add_parser(
        "query",
        help="print the results of an XPath query",
        description="Run an XPath query on FILE and print one line per result: "
        "the text of the selected element.",
    )
    add_file_argument(parser)
    parser.add_argument("xpath", metavar="XPATH", help="the query, e.g. //item[@id='i1']/title")
    output = parser.add_mutually_exclusive_group()
    output.add_argument("--xml", action="store_true",
                        help="print each result as XML on one line instead of its text")
    output.add_argument("--count", action="store_true",
                        help="print only the number of results")
    parser.set_defaults(run=run)


def run(args: argparse.Namespace) -> int:
    results = parse(read_input(args.file)).xpath(args.xpath)
    if args.count:
        print(len(results))
        return 0
    for element in results:
        print(_render(element, as_xml=args.xml))
    return 0


def _render(element: Element, *, as_xml: bool) -> str:
    return element.to_xml(pretty=False) if as_xml else element.text
