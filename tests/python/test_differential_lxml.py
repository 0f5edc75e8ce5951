"""Differential tests: Brindlex against lxml on generated documents and queries.

Documents are well-formed and hold no references; on them both libraries must
build the same tree, and Brindlex's compact output, read back by lxml, must
give that tree again. Comments and processing instructions are generated
apart, among text and elements: both libraries keep them as nodes in their
places and leave them out of the text of elements. Text is mixed
with CDATA sections, which lxml keeps as nodes of their own when parsing with
strip_cdata=False, as Brindlex does: both list the same text() nodes, and a
section Brindlex writes back is a section in the same place for lxml.
Queries come from a subset where both languages agree.

Where the two differ by design, the generators stay out of the way:

- References are not decoded by Brindlex, so text holds no "&" (and no "<");
  CDATA sections hold both, and "]", as they are data in both libraries.
- Brindlex keeps every text run as a record, whitespace-only runs included;
  lxml keeps them too, so runs are compared as they are. Attribute values hold
  no tab or line feed, which lxml would normalise to spaces, and no text holds
  a carriage return, which lxml would turn into a line feed.
- Queries answer by XPath 1.0, as lxml does: node-sets in document order,
  each node once, compared as lists of element ids.
- Pretty output adds indentation around text, so it is compared with
  whitespace removed.
"""
import lxml.etree as etree
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import _brindlex

SETTINGS = settings(
    max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow]
)

# Characters XML allows, minus "&" and "<", controls (tab and line feed come
# back separately), surrogates and non-characters.
XML_CHARS = st.characters(
    codec="utf-8", exclude_categories=("Cs", "Cc", "Cn"), exclude_characters="&<]"
)
TEXT = st.text(st.one_of(XML_CHARS, st.sampled_from(" \t\n")), max_size=12)
CDATA = st.text(st.one_of(XML_CHARS, st.sampled_from(" \t\n&<>]")), max_size=12).filter(
    lambda content: "]]>" not in content
)
# Character data as ("text", run) and ("cdata", content) pieces, in order:
# adjacent text pieces are one run, and an empty run is no run at all.
PIECES = st.lists(st.one_of(st.tuples(st.just("text"), TEXT), st.tuples(st.just("cdata"), CDATA)),
                  max_size=3)
CDATA_PARSER = etree.XMLParser(strip_cdata=False)
ATTR_VALUE = st.text(XML_CHARS.filter(lambda c: c != '"'), max_size=10)
NAME = st.one_of(
    st.sampled_from(["a", "b", "c", "item", "x-y", "n.1", "_u", "\u00e9l\u00e9", "\u65e5\u672c"]),
    st.builds(
        "{}{}".format,
        st.sampled_from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvw_\u00c0\u4e2d"),
        st.text("abcdefghijklmnopqrstuvwxyz0123456789._-\u00e9", max_size=6),
    ),
)


def character_data(pieces):
    merged = []
    for kind, value in pieces:
        if kind == "text" and merged and merged[-1][0] == "text":
            merged[-1] = ("text", merged[-1][1] + value)
        else:
            merged.append((kind, value))
    return [(kind, value) for kind, value in merged if value or kind == "cdata"]


def data_source(pieces):
    return "".join(value if kind == "text" else f"<![CDATA[{value}]]>" for kind, value in pieces)


def data_text(pieces):
    return "".join(value for _, value in pieces)


@st.composite
def elements(draw, depth=0):
    """An element as (name, [(attr, value)], text, [(child, tail)]); text and
    tails are lists of character data pieces."""
    name = draw(NAME)
    attr_names = draw(st.lists(NAME, max_size=4, unique=True))
    attrs = [(attr, draw(ATTR_VALUE)) for attr in attr_names]
    children = []
    if depth < 3:
        children = draw(st.lists(st.tuples(elements(depth + 1), PIECES.map(character_data)),
                                 max_size=3))
    return name, attrs, character_data(draw(PIECES)), children


def to_source(element):
    name, attrs, text, children = element
    parts = ["<", name] + [f' {attr}="{value}"' for attr, value in attrs]
    parts += [">", data_source(text)]
    for child, tail in children:
        parts += [to_source(child), data_source(tail)]
    parts += ["</", name, ">"]
    return "".join(parts)


def lxml_tree(element):
    name, attrs, text, children = element
    node = etree.Element(name, dict(attrs))
    node.text = data_text(text) or None
    for child, tail in children:
        sub = lxml_tree(child)
        sub.tail = data_text(tail) or None
        node.append(sub)
    return node


def assert_same_tree(bx, lx):
    assert bx.name == lx.tag
    assert list(bx.attrs.items()) == list(lx.attrib.items())
    assert [run.text for run in bx.xpath("text()")] == lx.xpath("text()")
    assert bx.text == "".join(lx.itertext())
    assert len(bx.children) == len(lx)
    for bx_child, lx_child in zip(bx.children, lx):
        assert_same_tree(bx_child, lx_child)


def assert_same_lxml_tree(got, expected):
    assert (got.tag, list(got.attrib.items())) == (expected.tag, list(expected.attrib.items()))
    assert (got.text or "", got.tail or "") == (expected.text or "", expected.tail or "")
    assert len(got) == len(expected)
    for got_child, expected_child in zip(got, expected):
        assert_same_lxml_tree(got_child, expected_child)


@SETTINGS
@given(elements())
def test_tree_matches_lxml(element):
    source = to_source(element)
    lx = etree.fromstring(source.encode("utf-8"), CDATA_PARSER)
    assert_same_lxml_tree(lx, lxml_tree(element))  # the generator's own tree is what lxml reads
    doc = _brindlex.parse(source)
    assert doc.element_count == sum(1 for _ in lx.iter())
    assert_same_tree(doc.root, lx)


@SETTINGS
@given(elements())
def test_written_document_reads_back_the_same_in_lxml(element):
    source = to_source(element)
    expected = etree.fromstring(source.encode("utf-8"))
    doc = _brindlex.parse(source)
    compact = etree.fromstring(doc.to_xml(pretty=False).encode("utf-8"))
    assert_same_lxml_tree(compact, expected)
    # Sections come back as sections, in their places.
    written = etree.fromstring(doc.to_xml(pretty=False).encode("utf-8"), CDATA_PARSER)
    read = etree.fromstring(source.encode("utf-8"), CDATA_PARSER)
    assert etree.tostring(written) == etree.tostring(read)
    assert_same_lxml_tree(etree.fromstring(doc.root.to_xml(pretty=False).encode("utf-8")), expected)

    pretty = etree.fromstring(doc.to_xml().encode("utf-8"))
    squeeze = lambda node: "".join("".join(node.itertext()).split())  # noqa: E731
    assert [(e.tag, list(e.attrib.items()), squeeze(e)) for e in pretty.iter()] == [
        (e.tag, list(e.attrib.items()), squeeze(e)) for e in expected.iter()
    ]


# ---------------------------------------------------------------------------
# Comments and processing instructions. Their content is what lxml accepts:
# no "-" in a comment (so no "--" and no "-" before "-->"), no "?" in an
# instruction's data, which starts with no blank, and no target "xml" in any
# case (reserved).

COMMENT = st.text(XML_CHARS.filter(lambda c: c != "-") | st.sampled_from(" \t\n"), max_size=10)
PI_DATA = st.text(XML_CHARS.filter(lambda c: c != "?") | st.just(" "), max_size=10).map(str.lstrip)
PI_TARGET = NAME.filter(lambda name: not name.lower().startswith("xml"))


@st.composite
def noted_elements(draw, depth=0):
    """An element as (name, [content]): each piece of content is ("text", run),
    ("comment", text), ("pi", target, data) or ("element", element)."""
    kinds = ["text", "comment", "pi"] + (["element"] if depth < 3 else [])
    content = []
    for kind in draw(st.lists(st.sampled_from(kinds), max_size=5)):
        if kind == "text":
            content.append(("text", draw(TEXT.filter(bool))))
        elif kind == "comment":
            content.append(("comment", draw(COMMENT)))
        elif kind == "pi":
            content.append(("pi", draw(PI_TARGET), draw(PI_DATA)))
        else:
            content.append(("element", draw(noted_elements(depth + 1))))
    return draw(NAME), content


def instruction(target, data):
    # Blanks after the target are not data: "<?t ?>" is written back as "<?t?>",
    # which lxml serialises apart.
    return f"<?{target} {data}?>" if data else f"<?{target}?>"


def noted_source(element):
    name, content = element
    parts = [f"<{name}>"]
    for piece in content:
        if piece[0] == "text":
            parts.append(piece[1])
        elif piece[0] == "comment":
            parts.append(f"<!--{piece[1]}-->")
        elif piece[0] == "pi":
            parts.append(instruction(piece[1], piece[2]))
        else:
            parts.append(noted_source(piece[1]))
    return "".join(parts) + f"</{name}>"


def assert_same_nodes(bx, lx):
    """Elements, text, comments and instructions, child by child."""
    assert bx.text == "".join(lx.itertext())
    assert [run.text for run in bx.xpath("text()")] == lx.xpath("text()")
    assert [c.text for c in bx.xpath("comment()")] == [c.text or "" for c in lx.xpath("comment()")]
    # An instruction reads as its target and data; an element as its name.
    expected = []
    for node in lx.xpath("node()"):
        if isinstance(node, etree._ProcessingInstruction):
            expected.append((node.target, node.text or ""))
        elif isinstance(node, etree._Element) and not isinstance(node, etree._Comment):
            expected.append((node.tag, "".join(node.itertext())))
        else:
            expected.append(("", node if isinstance(node, str) else node.text or ""))
    assert [(n.name, n.text) for n in bx.xpath("node()")] == expected
    elements = [child for child in lx if isinstance(child.tag, str)]
    assert len(bx.children) == len(elements)
    for bx_child, lx_child in zip(bx.children, elements):
        assert_same_nodes(bx_child, lx_child)


@SETTINGS
@given(noted_elements(), st.lists(st.one_of(COMMENT.map("<!--{}-->".format),
                                            st.builds(instruction, PI_TARGET, PI_DATA)),
                                  max_size=2))
def test_comments_and_instructions_match_lxml_and_write_back(element, around):
    source = "".join(around) + noted_source(element) + "".join(reversed(around))
    doc = _brindlex.parse(source)
    read = etree.fromstring(source.encode("utf-8"))
    assert_same_nodes(doc.root, read)
    # Written compact, the document reads back in lxml as the source does,
    # the comments and instructions around the root element included.
    written = etree.fromstring(doc.to_xml(pretty=False).encode("utf-8")).getroottree()
    assert etree.tostring(written) == etree.tostring(read.getroottree())


# ---------------------------------------------------------------------------
# Queries. Documents for them use few names, so that queries select
# something, and give every element a unique id in attribute "n" (its number
# in document order), by which results are compared.

Q_NAMES = ["a", "b", "c"]
Q_ATTRS = ["k", "m"]
Q_VALUES = ["x", "y"]
Q_WORDS = ["red", "green", "blue"]


@st.composite
def query_elements(draw, depth=0):
    name = draw(st.sampled_from(Q_NAMES))
    attrs = draw(st.lists(st.sampled_from(Q_ATTRS), unique=True, max_size=2))
    attrs = [(attr, draw(st.sampled_from(Q_VALUES))) for attr in attrs]
    children = []
    if depth < 3:
        children = draw(st.lists(query_elements(depth + 1), max_size=4))
    sections = ["<![CDATA[green]]>", "<![CDATA[<b>blue</b>]]>"]
    text = draw(st.sampled_from(["", " "] + Q_WORDS + sections))
    return name, attrs, text, children


def numbered_source(element, counter):
    name, attrs, text, children = element
    attrs = [("n", str(next(counter)))] + attrs
    parts = ["<", name] + [f' {attr}="{value}"' for attr, value in attrs] + [">", text]
    parts += [numbered_source(child, counter) for child in children]
    parts += ["</", name, ">"]
    return "".join(parts)


def predicates():
    return st.one_of(
        st.integers(1, 3).map(str),
        st.just("last()"),
        st.builds("@{}='{}'".format, st.sampled_from(Q_ATTRS), st.sampled_from(Q_VALUES)),
        st.sampled_from(Q_ATTRS).map("@{}".format),
        st.builds(
            "count({}) {} {}".format,
            st.sampled_from(Q_NAMES),
            st.sampled_from(["=", ">", "<"]),
            st.integers(0, 2),
        ),
        st.builds("contains(., '{}')".format, st.sampled_from(Q_WORDS + ["e"])),
        st.builds("{}[{}]".format, st.sampled_from(Q_NAMES), st.integers(1, 2)),
        # Paths of every form as operands: name and node-type tests, axes,
        # "." and ".." with further steps, predicates inside them.
        st.sampled_from(["*", "node()", "text()", "@*", "child::*", "count(*) > 1",
                         "count(node()) = 1", "count(@*) = 2", "* = 'red'", "count(*) * 2 = 2"]),
        st.builds("{}{}".format, st.sampled_from(["../", "./", ".//", "following::", "preceding::",
                                                  "ancestor::", "*/", "../*/"]),
                  st.sampled_from(Q_NAMES)),
        st.builds("{}[{}]".format, st.sampled_from(["*", "following::*", "preceding::*", "../*"]),
                  st.sampled_from(["1", "2", "last()", "@k", "*"])),
    )


@st.composite
def paths(draw):
    steps = []
    for _ in range(draw(st.integers(1, 3))):
        axis = draw(st.sampled_from(["", "descendant::", "child::", "following::", "preceding::"]))
        test = draw(st.sampled_from(Q_NAMES + ["*"]))
        preds = draw(st.lists(predicates(), max_size=2))
        steps.append(axis + test + "".join(f"[{p}]" for p in preds))
    start = draw(st.sampled_from(["/", "//", ""]))  # "": from the root element, in both
    separators = draw(st.lists(st.sampled_from(["/", "//"]), min_size=len(steps) - 1, max_size=len(steps) - 1))
    return start + steps[0] + "".join(sep + step for sep, step in zip(separators, steps[1:]))


def ids(nodes):
    return [int(node.attr("n")) for node in nodes]


def lxml_ids(nodes):
    return [int(node.get("n")) for node in nodes]


@SETTINGS
@given(query_elements(), st.lists(paths(), min_size=1, max_size=3))
def test_query_selects_what_lxml_selects(element, branches):
    source = numbered_source(element, iter(range(10**6)))
    doc = _brindlex.parse(source)
    lx = etree.fromstring(source)
    for path in branches:
        expected = lxml_ids(lx.xpath(path))
        assert ids(doc.xpath(path)) == expected, path
        assert ids(doc.root.xpath(path)) == expected, path
    union = " | ".join(branches)
    assert ids(doc.xpath(union)) == lxml_ids(lx.xpath(union)), union


@pytest.mark.parametrize(
    "path, in_document_order",
    [
        ("//a//b", [2, 3, 5]),  # b 2 and 3 lie below both a
        ("//b/..", [1, 4]),
        ("/a/c | //a/b", [2, 3, 4]),
    ],
)
def test_paths_give_node_sets_as_lxml_does(path, in_document_order):
    source = '<a n="0"><a n="1"><b n="2"/><b n="3"/></a><c n="4"><b n="5"/></c></a>'
    assert ids(_brindlex.parse(source).xpath(path)) == in_document_order
    assert lxml_ids(etree.fromstring(source).xpath(path)) == in_document_order


# Idioms that used to give silently wrong answers, on a small fixture shaped
# like the real files they failed on; results compared as lists of "n".
IDIOMS = (
    '<r n="0">'
    '<parameters n="1"><parameter n="2" name="a"/><parameter n="3" name="b">t</parameter></parameters>'
    '<parameters n="4"><parameter n="5"/></parameters><parameters n="6"/>'
    '<plugin n="7"><excludes n="8" combine.children="append"><exclude n="9">x</exclude></excludes>'
    '<artifactId n="10" combine.children="no">a</artifactId><artifactId n="11">b</artifactId></plugin>'
    '<x n="12"><y n="13"/>text<z n="14"><y n="15"/></z></x><y n="16"/><x n="17"/>'
    "</r>"
)


@pytest.mark.parametrize(
    "query",
    [
        # Name and node-type tests as operands.
        "//parameters[count(*) > 1]",
        "//parameters[*]",
        "//parameters[node()]",
        "//*[count(node()) = 1]",
        "//*[count(text()) = 1]",
        "//parameters[child::*]",
        "//*[not(*)]",
        "//parameter[text()]",
        "//x[text() = 'text']",
        "//*[self::y or self::z]",
        # "." and ".." followed by steps.
        "//y[../z]",
        "//y[./../z]",
        "//parameter[../parameter[2]]",
        "//x[./z/y]",
        "//x[.//y]",
        "//*[../../plugin]",
        # Names with dots in predicates.
        "//*[@combine.children]",
        "//artifactId[starts-with(@combine.children, 'a')]",
        "//*[starts-with(@combine.children, 'a')]",
        "//*[@* = 'append']",
        "//*[count(@*) = 2]",
        # Nested predicates inside predicate paths.
        "//plugin[excludes[exclude = 'x']]",
        "//r[parameters[parameter[@name = 'b']]]",
        "//*[*[*[. = 't']]]",
        # "*" multiplies only after an operand.
        "//parameters[count(*) * 2 = 4]",
        "//*[* = 'x']",
        "//*[2 * 3 = 6][@n = 7]",
        "//*[*[* = 'x']]",
        # following and preceding, with positions.
        "//x/following::y[1]",
        "//y/following::*[1]",
        "//y/following::*[2]",
        "//y/preceding::*[1]",
        "//y/preceding::*[last()]",
        "//z/preceding::*",
        "//y/preceding::x[1]",
        "//excludes/following::artifactId[2]",
        "//x[following::y]",
        "//y[preceding::y]",
        "//x[preceding::*[1][self::y]]",
        "//parameter/preceding::parameters[1]",
    ],
)
def test_idioms_select_what_lxml_selects(query):
    assert ids(_brindlex.parse(IDIOMS).xpath(query)) == lxml_ids(etree.fromstring(IDIOMS).xpath(query))
