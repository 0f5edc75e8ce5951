"""Writing documents and elements back as XML text."""
import re
from pathlib import Path

import pytest

import _brindlex

DECL = '<?xml version="1.0" encoding="UTF-8"?>'
SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "catalog.xml"

SMALL = "<root><a>1</a><b/></root>"
SMALL_PRETTY = "<root>\n  <a>1</a>\n  <b/>\n</root>\n"
SMALL_COMPACT = "<root><a>1</a><b/></root>"


class Truthy:
    def __init__(self, value):
        self.value = value

    def __bool__(self):
        return self.value


@pytest.mark.parametrize(
    "args, kwargs, pretty",
    [
        ((), {}, True),
        ((True,), {}, True),
        ((False,), {}, False),
        ((), {"pretty": False}, False),
        ((), {"pretty": True}, True),
        ((None,), {}, False),
        ((1,), {}, True),
        ((0,), {}, False),
        ((Truthy(False),), {}, False),
        ((Truthy(True),), {}, True),
    ],
)
def test_pretty_argument(args, kwargs, pretty):
    doc = _brindlex.parse(SMALL)
    body = SMALL_PRETTY if pretty else SMALL_COMPACT
    assert doc.to_xml(*args, **kwargs) == DECL + ("\n" if pretty else "") + body
    assert doc.root.to_xml(*args, **kwargs) == body


@pytest.mark.parametrize("value", ["yes", [], object(), b"1"])
def test_pretty_rejects_objects_without_a_truth_value_of_their_own(value):
    doc = _brindlex.parse(SMALL)
    with pytest.raises(TypeError):
        doc.to_xml(value)
    with pytest.raises(TypeError):
        doc.root.to_xml(pretty=value)


@pytest.mark.parametrize(
    "xml, kept",
    [("", ""), ("just text", ""), ("  \n", ""), ("<!-- only a comment -->", "<!-- only a comment -->"),
     ("<?pi x?>", "<?pi x?>")],
)
def test_documents_without_elements_give_the_declaration_and_their_comments(xml, kept):
    doc = _brindlex.parse(xml)
    assert doc.to_xml() == DECL + "\n" + (kept + "\n" if kept else "")
    assert doc.to_xml(False) == DECL + kept
    # The root of such a document is the empty reserved record.
    assert doc.root.to_xml() == ""
    assert doc.root.to_xml(False) == ""


def test_element_is_written_at_depth_zero_without_declaration():
    doc = _brindlex.parse("<r><s><t x='1'>v</t></s></r>")
    inner = doc.root.children[0]
    assert inner.to_xml() == '<s>\n  <t x="1">v</t>\n</s>\n'
    assert inner.children[0].to_xml(False) == '<t x="1">v</t>'


def test_element_outlives_its_document():
    root = _brindlex.parse(SMALL).root
    assert root.to_xml(False) == SMALL_COMPACT


@pytest.mark.parametrize(
    "xml, compact",
    [
        # Stored references are written as they stand; bare special bytes are escaped.
        ("<t>a &lt; b &amp; c &#38; &#x26;</t>", "<t>a &lt; b &amp; c &#38; &#x26;</t>"),
        ("<t>1 > 0 & x; &#; &#x;</t>", "<t>1 &gt; 0 &amp; x; &amp;#; &amp;#x;</t>"),
        ("<e a='say \"hi\" &amp; go' b=\"it's > &\"/>",
         '<e a="say &quot;hi&quot; &amp; go" b="it&apos;s > &amp;"/>'),
        ("<p>Hello <b>x</b>!</p>", "<p>Hello <b>x</b>!</p>"),
        ("<é a='ü'>日本語</é>", '<é a="ü">日本語</é>'),
        ("<a/><b/>", "<a/>"),
    ],
)
def test_compact_output(xml, compact):
    assert _brindlex.parse(xml).to_xml(False) == DECL + compact


def test_long_values_are_written_whole():
    text = "x" * 70_000
    value = "é" * 35_000  # 70,000 bytes
    doc = _brindlex.parse(f'<t a="{value}">{text}</t>')
    assert doc.root.to_xml(False) == f'<t a="{value}">{text}</t>'


def test_deep_nesting_is_written_without_losing_elements():
    # The parser keeps nesting shallow, so the writer's recursion stays bounded.
    out = _brindlex.parse("<a>" * 100_000).to_xml(False)
    assert out.count("<a>") + out.count("<a/>") == 100_000
    assert _brindlex.parse(out).to_xml(False) == out


@pytest.mark.parametrize(
    "source",
    [
        b"<a>\xff</a>",
        b"<a x='\xc3'/>",
        b"<\xe9/>",
    ],
)
def test_invalid_utf8_in_the_source_raises_on_output(source):
    doc = _brindlex.parse(source)
    with pytest.raises(UnicodeDecodeError):
        doc.to_xml()
    with pytest.raises(UnicodeDecodeError):
        doc.root.to_xml(False)


def large_document(first_text, second_text, items=60_000):
    """A document big enough (300,000 records) to be written in two halves at
    once, each half's items carrying their own text, so that the widest
    character may sit in either half only."""
    half = items // 2
    body = "".join(
        f'<i n="{k}"><v>{first_text if k < half else second_text}</v>\n</i>' for k in range(items))
    return f"<r>{body}</r>"


# ASCII, Latin-1, other BMP and astral characters, alone and mixed across
# the halves of the write.
@pytest.mark.parametrize(
    "first_text, second_text",
    [
        ("plain", "text"),
        ("caf\u00e9", "plain"),
        ("plain", "caf\u00e9"),
        ("\u65e5\u672c", "caf\u00e9"),
        ("plain", "\u0141\u00f3d\u017a"),
        ("\U0001f600 x", "plain"),
        ("plain \u00ff", "\U0001f600\u65e5 x"),
        ("<![CDATA[a<b & \u00e9]]>", "plain <![CDATA[\u65e5]]>"),  # sections written as they were
    ],
)
def test_large_outputs_decode_exactly(first_text, second_text):
    xml = large_document(first_text, second_text)
    doc = _brindlex.parse(xml)
    out = doc.to_xml(False)
    assert out == DECL + xml
    assert max(map(ord, out)) == max(map(ord, first_text + second_text + "<"))
    assert doc.root.to_xml(False) == xml
    second = doc.root.children[-1]
    assert second.to_xml(False) == f'<i n="59999"><v>{second_text}</v>\n</i>'
    # Pretty output differs only in line breaks and indentation.
    assert re.sub(r"\n *", "", doc.to_xml(True)) == out.replace("\n", "")


# Bytes that are not well-formed UTF-8: a stray continuation byte, a lead
# byte without its continuation, an overlong form, a surrogate, a code point
# past U+10FFFF and a byte that never occurs.
BAD_UTF8 = [b"\x80", b"\xc3(", b"\xc0\xaf", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xff"]


@pytest.mark.parametrize("bad", BAD_UTF8)
@pytest.mark.parametrize("items", [600, 60_000], ids=["one thread", "two threads"])
@pytest.mark.parametrize("where", ["first half", "second half"])
def test_output_with_invalid_utf8_raises_at_the_bad_byte(bad, items, where):
    xml = large_document("plain \u00e9", "text \u65e5", items).encode()
    marker = xml.index(b"plain") if where == "first half" else xml.rindex(b"text")
    source = xml[:marker] + bad + xml[marker:]
    doc = _brindlex.parse(source)
    with pytest.raises(UnicodeDecodeError) as error:
        doc.root.to_xml(False)
    assert error.value.start == marker
    with pytest.raises(UnicodeDecodeError):
        doc.to_xml()


ROUND_TRIP_DOCUMENTS = [
    SMALL,
    SAMPLE.read_text(encoding="utf-8"),
    "<p>Mixed <b>bold</b> and <i>italic &amp; more</i> text</p>",
    "<e a='1' b=\"two\" c='\"q\"' d=\"it's\" e='&lt;&#x3C;'/>",
    "<r>\n  <x>1 &gt; 0</x>\n  <y>&#169; caf\u00e9 \u65e5\u672c</y>\n</r>",
    "<a><b><c><d>deep</d></c></b></a>",
    "lead <r><![CDATA[kept <x/> &amp;]]><!-- kept too --><?pi and this?><k/>after</r> trail",
]


@pytest.mark.parametrize("xml", ROUND_TRIP_DOCUMENTS)
def test_round_trip_is_stable(xml):
    first = _brindlex.parse(xml).to_xml(False)
    assert _brindlex.parse(first).to_xml(False) == first


@pytest.mark.parametrize("method, owner", [(_brindlex.Document.to_xml, "Document"),
                                            (_brindlex.Element.to_xml, "Element")])
def test_to_xml_signature(method, owner):
    assert method.__doc__.startswith(f"to_xml(self: _brindlex.{owner}, pretty: bool = True) -> str")
