"""A large parse on two threads gives the document one thread gives, with the
middle of the text inside each kind of construct, end tags closing elements
opened before it, the root after it, and nesting near the depth limit
across it. The parse cuts at the first tag after the middle; each document
puts its construct of interest there."""
import os

import pytest

import _brindlex

# Over the size from which a parse takes a second thread.
FILLER = "<i a='1'>t</i>\n" * 60_000

pytestmark = pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="needs two usable CPUs")


def around_the_middle(before, middle, after=""):
    """before + filler + middle + filler + after, with the middle of the text
    inside `middle`."""
    return before + FILLER + middle + FILLER + after


SEAMS = {
    "between elements": around_the_middle("<r>", "<b x='y'>z</b>", "</r>"),
    "end tags closing across": around_the_middle("<r><s><t>", "</t></s><u/>", "</r><!--c--><late/>"),
    "root after it": around_the_middle("<!--", "-->text<?pi d?><root><x/>", "</root>"),
    "inside a comment": around_the_middle("<r><!--", "<b>x</b>", "--></r>"),
    "inside a CDATA section": around_the_middle("<r><![CDATA[", "<b>x</b>", "]]></r>"),
    "inside an instruction": around_the_middle("<r><?pi ", "<b>x</b>", "?></r>"),
    "inside an attribute value": around_the_middle("<r a='", "<b>x</b>", "'></r>"),
    "inside a document type": around_the_middle("<!DOCTYPE r [ <!--", "<!ENTITY e 'v'>", "--> ]><r/>"),
    "nesting at the limit": "<r>" + FILLER + "<d>" * 250 + "<b>" * 10 + "x" + "</b>" * 10 + "</d>" * 250
    + FILLER + "</r>",
    "nesting within the limit": "<r>" + "<d>" * 200 + FILLER + "<b>" * 40 + "x" + FILLER + "</b>" * 40
    + "</d>" * 200 + "</r>",
}


def parse_on_one_cpu(source):
    """The parse of a calling thread that may run on one CPU only: one thread."""
    cpus = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(cpus)})
    try:
        return _brindlex.parse(source)
    finally:
        os.sched_setaffinity(0, cpus)


def document_view(doc):
    return doc.to_xml(pretty=False), doc.element_count, [e.name for e in doc.xpath("//*")][-50:]


@pytest.mark.parametrize("text", SEAMS.values(), ids=SEAMS.keys())
def test_two_threads_parse_what_one_does(text, as_input, xml_file):
    source = as_input(text)
    path = xml_file(text)
    two = [document_view(_brindlex.parse(source)), document_view(_brindlex.parse_file(str(path)))]
    one = document_view(parse_on_one_cpu(source))
    assert two == [one, one]
