"""format_xml: the white space between elements replaced by a new layout,
mixed content written as it stands, and formatting formatted text a no-op."""
import re
from pathlib import Path

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from brindlex import format_xml, parse

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'
SAMPLES = sorted((Path(__file__).resolve().parents[2] / "samples").glob("*.xml"))


@pytest.mark.parametrize(
    "source, indented, compact",
    [
        # Indented already, by hand: the layout is replaced, not added to.
        ("<r>\n  <a>1</a>\n  <b/>\n</r>\n", "<r>\n  <a>1</a>\n  <b/>\n</r>\n", "<r><a>1</a><b/></r>"),
        ("<r>\n\t\t<a>\n<c/>  </a>\r\n\n<b></b></r>", "<r>\n  <a>\n    <c/>\n  </a>\n  <b/>\n</r>\n",
         "<r><a><c/></a><b/></r>"),
        ("<!-- head -->\n<r>\n<!--c--><a/>   <?pi d?>\n</r>\n<?tail?>\n",
         "<!-- head -->\n<r>\n  <!--c-->\n  <a/>\n  <?pi d?>\n</r>\n<?tail?>\n",
         "<!-- head --><r><!--c--><a/><?pi d?></r><?tail?>"),
        # Mixed content, white space alone and CDATA sections: as they stand.
        ("<doc>\n    <p>Some <b>bold</b>\n  text</p>\n</doc>",
         "<doc>\n  <p>Some <b>bold</b>\n  text</p>\n</doc>\n", "<doc><p>Some <b>bold</b>\n  text</p></doc>"),
        ("<r>\n  <pre>  </pre>\n</r>", "<r>\n  <pre>  </pre>\n</r>\n", "<r><pre>  </pre></r>"),
        ("<r>\n  <![CDATA[x]]>\n  <a/>\n</r>", "<r>\n  <![CDATA[x]]>\n  <a/>\n</r>\n",
         "<r>\n  <![CDATA[x]]>\n  <a/>\n</r>"),
    ],
    ids=["indented", "badly indented", "comments and instructions", "mixed content", "white space alone",
         "cdata"],
)
def test_layout_is_replaced(source, indented, compact):
    assert format_xml(source) == DECLARATION + "\n" + indented
    assert format_xml(source, compact=True) == DECLARATION + compact


def test_indent_width_and_targets():
    source = "<r><a><b/></a></r>"
    assert format_xml(source, indent=4) == DECLARATION + "\n<r>\n    <a>\n        <b/>\n    </a>\n</r>\n"
    assert format_xml(source, indent=0) == DECLARATION + "\n<r>\n<a>\n<b/>\n</a>\n</r>\n"
    doc = parse(source)
    for same in (source.encode(), bytearray(source.encode()), doc):
        assert format_xml(same) == format_xml(source)
    # An element: its subtree alone, no declaration.
    assert format_xml(doc.root.children[0]) == "<a>\n  <b/>\n</a>\n"
    assert format_xml(doc.root.children[0], compact=True) == "<a><b/></a>"


@pytest.mark.parametrize(
    "kwargs, error",
    [({"indent": -1}, ValueError), ({"indent": 2.0}, TypeError), ({"indent": True}, TypeError),
     ({"indent": "  "}, TypeError)],
)
def test_bad_indent(kwargs, error):
    with pytest.raises(error):
        format_xml("<r/>", **kwargs)


@pytest.mark.parametrize("source", [None, 3, ["<r/>"], Path("x.xml")])
def test_source_of_another_type(source):
    with pytest.raises(TypeError):
        format_xml(source)


@pytest.mark.parametrize("sample", SAMPLES, ids=[p.name for p in SAMPLES])
@pytest.mark.parametrize("compact", [False, True])
def test_samples_format_once(sample, compact):
    formatted = format_xml(sample.read_bytes(), compact=compact)
    assert format_xml(formatted, compact=compact) == formatted
    assert format_xml(formatted, compact=not compact) == format_xml(sample.read_bytes(),
                                                                    compact=not compact)
    assert ("\n" in formatted) != compact


def test_an_indented_file_keeps_its_lines():
    # The catalogue is indented by two spaces already: only the declaration changes.
    source = (SAMPLES[0].parent / "catalog.xml").read_text(encoding="utf-8")
    formatted = format_xml(source)
    assert formatted.split("\n", 1) == [DECLARATION, source.split("\n", 1)[1]]


# ---------------------------------------------------------------------------
# Generated documents: nested elements with layout white space between them,
# and mixed content, comments, instructions and CDATA sections here and there.

BLANKS = st.sampled_from(["", "", " ", "\n", "\n  ", "\n\t\t", "\r\n    "])
WORDS = st.sampled_from(["word", "two words", " padded ", "a > b", "line\nbreak"])
NAMES = st.sampled_from(["a", "b", "item", "x-y"])


@st.composite
def content(draw, depth=0):
    pieces = []
    for _ in range(draw(st.integers(0, 4))):
        pieces.append(draw(BLANKS))
        kind = draw(st.sampled_from(["element", "element", "comment", "pi", "text", "cdata"]))
        if kind == "element" and depth < 4:
            name = draw(NAMES)
            attrs = draw(st.sampled_from(["", ' k="v"', " k='it&apos;s'"]))
            pieces.append(f"<{name}{attrs}>{draw(content(depth + 1))}</{name}>")
        elif kind == "comment":
            pieces.append(draw(st.sampled_from(["<!-- note -->", "<!---->", "<!--\n  multi\n-->"])))
        elif kind == "pi":
            pieces.append(draw(st.sampled_from(["<?pi data?>", "<?empty?>"])))
        elif kind == "text":
            pieces.append(draw(WORDS))
        elif kind == "cdata":
            pieces.append("<![CDATA[ <raw> ]]>")
    pieces.append(draw(BLANKS))
    return "".join(pieces)


DOCUMENTS = st.builds("{}<root>{}</root>{}".format,
                      st.sampled_from(["", '<?xml version="1.0"?>\n', "<!-- top -->\n"]),
                      content(), st.sampled_from(["", "\n", "\n<!-- end -->\n"]))


def written_as_it_stands(element):
    """Text that is not white space among the children (a CDATA section here
    always is), or text alone."""
    nodes, runs = element.xpath("node()"), element.xpath("text()")
    return bool(nodes) and (len(runs) == len(nodes) or any(r.text.strip(" \t\r\n") for r in runs))


def outermost_written_as_they_stand(element):
    if written_as_it_stands(element):
        return [element]
    return [found for child in element.children for found in outermost_written_as_they_stand(child)]


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(DOCUMENTS, st.integers(0, 4))
def test_generated_documents(source, indent):
    indented = format_xml(source, indent=indent)
    compact = format_xml(source, compact=True)
    # Idempotent, and each layout reached from the other.
    assert format_xml(indented, indent=indent) == indented
    assert format_xml(compact, compact=True) == compact
    assert format_xml(compact, indent=indent) == indented
    assert format_xml(indented, compact=True) == compact
    # Mixed content comes out byte for byte as to_xml writes it compact.
    written = [e.to_xml(pretty=False) for e in outermost_written_as_they_stand(parse(source).root)]
    for text in written:
        assert text in indented and text in compact
    # Compact output breaks no line outside mixed content, comments and text.
    rest = compact
    for text in written:
        rest = rest.replace(text, "", 1)
    rest = re.sub(r"<!--.*?-->", "", rest, flags=re.S)
    assert "\n" not in rest
    # Only white space between elements changes: no text, name or value does.
    squeeze = lambda xml: re.sub(r">\s+<", "><", xml).rstrip("\n")  # noqa: E731
    assert squeeze(indented) == squeeze(compact) == squeeze(parse(source).to_xml(pretty=False))
