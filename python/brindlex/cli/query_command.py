"""`brindlex query FILE XPATH`: print what an XPath query selects."""

import argparse

from _brindlex import Element, parse
from brindlex.tables import values
from brindlex.cli.inputs import add_errors_option, add_file_argument, read_input
from brindlex.cli.value_form import add_value_form_options
from brindlex.query_check import check_query


def register(commands: "argparse._SubParsersAction[argparse.ArgumentParser]") -> None:
    parser = commands.add_parser(
        "query",
        help="print the results of an XPath query",
        description="Run an XPath query on FILE and print each result's string value (an "
        "attribute's value, a text node's text, an element's text), decoded, each followed by "
        "a line feed. A value may span lines: --json or -0 give one record per result. A query "
        "that cannot be read completely is refused with exit status 2.",
    )
    add_file_argument(parser)
    parser.add_argument("xpath", metavar="XPATH", help="the query, e.g. //item[@id='i1']/title")
    output = parser.add_mutually_exclusive_group()
    output.add_argument("--xml", action="store_true",
                        help="print each result as written in the file, as XML on one line "
                        '(attributes as name="value")')
    output.add_argument("--count", action="store_true",
                        help="print only the number of results")
    output.add_argument("--json", action="store_true",
                        help="print one JSON array of the values")
    parser.add_argument("--names", action="store_true",
                        help='with --json: an array of objects {"name": ..., "value": ...}, the '
                        "name null for text")
    parser.add_argument("-0", "--null", action="store_true",
                        help="end each result with a NUL byte instead of a line feed")
    add_value_form_options(parser)
    add_errors_option(parser)
    parser.set_defaults(run=run)


def run(args: argparse.Namespace) -> int:
    if args.names and not args.json:
        raise ValueError("--names goes with --json")
    check_query(args.xpath)  # a query it cannot read is refused, in main
    doc = parse(read_input(args.file, args.errors))
    end = "\0" if args.null else "\n"
    if args.xml:
        # XML output shows the document as written.
        for element, value in zip(doc.xpath(args.xpath), values(doc, args.xpath, decode=False)):
            print(_as_xml(element, value), end=end)
    elif args.count:
        print(len(doc.xpath(args.xpath)), end=end)
    elif args.json:
        import json  # only here: each module a command imports delays every command

        found = values(doc, args.xpath, decode=args.decode)
        if args.names:
            nodes = doc.xpath(args.xpath)
            named = [{"name": node.name or None, "value": value} for node, value in zip(nodes, found)]
            print(json.dumps(named, ensure_ascii=False), end=end)
        else:
            print(json.dumps(found, ensure_ascii=False), end=end)
    else:
        for value in values(doc, args.xpath, decode=args.decode):
            print(value, end=end)
    return 0


def _as_xml(result: Element, value: str) -> str:
    # An attribute is the one named node that is neither an element nor a
    # processing instruction.
    if result.name and not result.xpath("self::* | self::processing-instruction()"):
        return f'{result.name}="{_escape_attribute(value)}"'
    return result.to_xml(pretty=False)


def _escape_attribute(value: str) -> str:
    # Values are kept as written, references included; only what would end
    # the quoted value or a tag is escaped.
    return value.replace('"', "&quot;").replace("<", "&lt;")
