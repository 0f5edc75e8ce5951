"""CDATA sections: their content is read, queried and written back as it stands."""
import pytest

import _brindlex

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'

# A test report: the output and failure messages of each test sit in sections.
JUNIT = DECLARATION + """
<testsuites>
  <testsuite name="shred" tests="2" failures="1">
    <testcase classname="shred.Text" name="test_keeps_runs" time="0.004">
      <system-out><![CDATA[loading <catalog> & friends
done]]></system-out>
    </testcase>
    <testcase classname="shred.Text" name="test_cut" time="0.011">
      <failure message="assert 1 &lt; 0"><![CDATA[Traceback (most recent call last):
  assert text == "<r>&amp;</r>"
AssertionError: ]] is not <r>]]></failure>
      <system-out><![CDATA[]]></system-out>
    </testcase>
  </testsuite>
</testsuites>"""

# A feed: each item's description holds HTML, whole or in part.
RSS = (
    '<rss version="2.0"><channel><title>News &amp; notes</title>'
    "<item><title>First</title>"
    "<description><![CDATA[<p>Hello <b>world</b> &amp; all</p>]]></description></item>"
    "<item><title>Second</title>"
    "<description>plain <![CDATA[<i>mixed</i>]]> end</description></item>"
    "</channel></rss>"
)


def texts(elements):
    return [e.text for e in elements]


def test_report_text_and_queries():
    doc = _brindlex.parse(JUNIT)
    failure = doc.xpath("//testcase[@name='test_cut']/failure")[0]
    assert failure.text == (
        'Traceback (most recent call last):\n  assert text == "<r>&amp;</r>"\n'
        "AssertionError: ]] is not <r>"
    )
    assert failure.attr("message") == "assert 1 &lt; 0"
    assert failure.children == []
    assert texts(doc.xpath("//system-out")) == ["loading <catalog> & friends\ndone", ""]
    assert texts(doc.xpath("//system-out/text()")) == ["loading <catalog> & friends\ndone", ""]
    assert doc.xpath_string("//testcase[failure]/@name") == "test_cut"
    assert [e.attr("name") for e in doc.xpath("//testcase[contains(system-out, '<catalog>')]")] == [
        "test_keeps_runs"
    ]


def test_feed_text_and_queries():
    doc = _brindlex.parse(RSS)
    descriptions = doc.xpath("//description")
    assert texts(descriptions) == ["<p>Hello <b>world</b> &amp; all</p>", "plain <i>mixed</i> end"]
    assert [d.children for d in descriptions] == [[], []]
    assert texts(doc.xpath("//description/text()")) == [
        "<p>Hello <b>world</b> &amp; all</p>", "plain ", "<i>mixed</i>", " end",
    ]
    assert doc.xpath_string("//item[starts-with(description, '<p>')]/title") == "First"
    assert doc.xpath_string("//item[description/text() = '<i>mixed</i>']/title") == "Second"
    assert doc.xpath_string("//item[string-length(description) = 22]/title") == "Second"


# Compact output is the source itself: sections, references and whitespace
# as they were. Only text outside the root element (the line feed after the
# declaration) is not written.
@pytest.mark.parametrize(
    "source, written",
    [(JUNIT, JUNIT.replace("?>\n", "?>", 1)), (RSS, DECLARATION + RSS)],
    ids=["report", "feed"],
)
def test_fixtures_write_back_exactly(source, written):
    assert _brindlex.parse(source).to_xml(pretty=False) == written
    assert _brindlex.parse(written).to_xml(pretty=False) == written


@pytest.mark.parametrize(
    "source, text, runs, written",
    [
        # text, text() results and compact output of the root element
        ("<r>x<![CDATA[<y>]]>z</r>", "x<y>z", ["x", "<y>", "z"], None),
        ("<r><![CDATA[a]]b <c> &amp; d]]]></r>", "a]]b <c> &amp; d]", ["a]]b <c> &amp; d]"], None),
        ("<r><![CDATA[]]></r>", "", [""], None),
        ("<r><![CDATA[a]]><![CDATA[b]]></r>", "ab", ["a", "b"], None),
        ("<r><![CDATA[</r>]]>t</r>", "</r>t", ["</r>", "t"], None),
        ("<r>t<![CDATA[open <b>", "topen <b>", ["t", "open <b>"], "<r>t<![CDATA[open <b>]]></r>"),
        ("<r><![CDATA[x]]", "x]]", ["x]]"], "<r><![CDATA[x]]]]></r>"),
        ("<r><![cdata[x]]>y</r>", "y", ["y"], "<r>y</r>"),  # the keyword is upper case only
    ],
    ids=["between runs", "brackets, markup, reference", "empty", "adjacent", "end tag inside",
         "unterminated", "unterminated after ]]", "lower case"],
)
def test_sections(source, text, runs, written):
    root = _brindlex.parse(source).root
    assert root.text == text
    assert texts(root.xpath("text()")) == runs
    assert texts(root.xpath("node()")) == runs
    assert texts(root.xpath("descendant::text()")) == runs
    assert root.children == []
    assert root.to_xml(pretty=False) == (written or source)


def test_a_section_record_reads_and_writes_as_itself():
    doc = _brindlex.parse("<r>x<![CDATA[a<b & c]]><e/></r>")
    section = doc.xpath("/r/text()[2]")[0]
    assert (section.name, section.text, repr(section)) == ("", "a<b & c", "<Element ''>")
    assert (section.attrs, section.children, section.attr("k")) == ({}, [], "")
    assert section.to_xml() == "<![CDATA[a<b & c]]>"
    assert texts(section.xpath("..")) == ["xa<b & c"]
    assert [e.name for e in doc.root.children] == ["e"]
    assert doc.xpath_string("/r/text()[. = 'a<b & c']") == "a<b & c"


def test_sections_outside_the_root_belong_to_the_document():
    doc = _brindlex.parse("<![CDATA[before]]><r>in</r><![CDATA[after]]>")
    assert doc.root.name == "r"
    assert texts(doc.xpath("/text()")) == ["before", "after"]
    assert doc.xpath_string("/") == "beforeinafter"
    assert doc.to_xml(pretty=False) == DECLARATION + "<r>in</r>"


def test_sections_keep_pretty_output_inline():
    doc = _brindlex.parse("<r><a><![CDATA[x < y]]></a><![CDATA[tail]]></r>")
    assert doc.root.to_xml() == "<r>\n  <a><![CDATA[x < y]]></a>\n<![CDATA[tail]]></r>\n"


def test_validate_still_steps_over_sections():
    assert _brindlex.validate("<r><![CDATA[</x><y>]]></r>") == []
