"""`--decode` and `--raw`: values as an XML processor reports them, or as written."""

import argparse


def add_value_form_options(parser: argparse.ArgumentParser) -> None:
    """Adds the pair to `parser`; `args.decode` is True unless --raw is given."""
    form = parser.add_mutually_exclusive_group()
    form.add_argument("--decode", dest="decode", action="store_true", default=True,
                      help="values as an XML processor reports them (the default): "
                      "references decoded, line ends normalised")
    form.add_argument("--raw", dest="decode", action="store_false",
                      help="values exactly as written in the file, references undecoded")
