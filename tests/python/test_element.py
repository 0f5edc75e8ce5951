"""Element: name, text, attrs, children, attr and repr, by kind of node and edge case."""
import pytest

from _brindlex import Document, Element, parse

MEMBERS = {
    "name": lambda e: e.name,
    "text": lambda e: e.text,
    "attrs": lambda e: e.attrs,
    "children": lambda e: [c.name for c in e.children],
    "attr": lambda e: e.attr("k"),
    "repr": repr,
}

# (document, expected for each member of its root). A document without
# elements has its root at the empty reserved record 0.
ROOT_CASES = [
    ('<r k="v" z="1">x<a>y</a>z<b/></r>',
     {"name": "r", "text": "xyz", "attrs": {"k": "v", "z": "1"}, "children": ["a", "b"],
      "attr": "v", "repr": "<Element 'r'>"}),
    ("<item/>",
     {"name": "item", "text": "", "attrs": {}, "children": [], "attr": "", "repr": "<Element 'item'>"}),
    ("<r>only text</r>",
     {"name": "r", "text": "only text", "attrs": {}, "children": [], "attr": "", "repr": "<Element 'r'>"}),
    ("top-level text, no element",
     {"name": "", "text": "", "attrs": {}, "children": [], "attr": "", "repr": "<Element ''>"}),
    ('<é k="ü">ö<ñ/></é>',
     {"name": "é", "text": "ö", "attrs": {"k": "ü"}, "children": ["ñ"], "attr": "ü", "repr": "<Element 'é'>"}),
]


@pytest.mark.parametrize("member", list(MEMBERS))
@pytest.mark.parametrize("text, expected", ROOT_CASES, ids=["mixed", "empty", "text-only", "no-element", "non-ascii"])
def test_members_of_the_root(as_input, text, expected, member):
    root = parse(as_input(text)).root
    assert MEMBERS[member](root) == expected[member]


@pytest.mark.parametrize(
    "text, attrs, lookups",
    [
        ('<r x="1" x="2"/>', {"x": "2"}, {"x": "1"}),  # attrs keeps the last, attr finds the first
        ('<r b="1" a="2" b="3"/>', {"b": "3", "a": "2"}, {"b": "1", "a": "2"}),
        ("<r a flag/>", {"a": "", "flag": ""}, {"flag": "", "missing": ""}),
        ('<r ID="u"/>', {"ID": "u"}, {"id": "", "ID": "u", "I": "", "ID ": ""}),
        ('<r a="&lt;" b=\'x "q" y\'/>', {"a": "&lt;", "b": 'x "q" y'}, {"a": "&lt;"}),
        ('<r a=1 b="2">', {"a": ""}, {"b": ""}),  # an unquoted value ends the attributes
        ('<r é="1" e="2"/>', {"é": "1", "e": "2"}, {"é": "1", "e": "2", "É": ""}),
    ],
    ids=["duplicate", "duplicate-order", "valueless", "case", "no-decoding", "unquoted", "non-ascii"],
)
def test_attrs_and_attr(text, attrs, lookups):
    root = parse(text).root
    assert root.attrs == attrs
    assert list(root.attrs) == list(attrs)
    for name, value in lookups.items():
        assert root.attr(name) == value, name


@pytest.mark.parametrize("name", ["k", b"k", bytearray(b"k")], ids=["str", "bytes", "bytearray"])
def test_attr_accepts_the_three_text_kinds(name):
    assert parse('<r k="v"/>').root.attr(name) == "v"


@pytest.mark.parametrize(
    "call",
    [lambda e: e.attr(), lambda e: e.attr(None), lambda e: e.attr(1), lambda e: e.attr(name="k"),
     lambda e: e.attr(arg0="k"), lambda e: e.attr("k", "l")],
    ids=["none given", "None", "int", "keyword name", "keyword arg0", "two"],
)
def test_attr_takes_one_positional_text(call):
    with pytest.raises(TypeError):
        call(parse('<r k="v"/>').root)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("<a>x &amp; y</a>", "x &amp; y"),
        ("<a>&#x41;&lt;</a>", "&#x41;&lt;"),
        ("<a>1<![CDATA[2]]>3<!--4-->5<?p 6?>7</a>", "12357"),  # CDATA content is text
        ("<a>\n  <b>x</b>\n</a>", "\n  x\n"),
        ("<a><b><c>deep</c></b>tail</a>", "deeptail"),
    ],
)
def test_text_is_returned_as_written(text, expected):
    assert parse(text).root.text == expected


def test_children_are_elements_in_document_order():
    root = parse("<a>x<b>y</b>z<c/><!-- d --><e><f/></e></a>").root
    children = root.children
    assert all(isinstance(child, Element) for child in children)
    assert [child.name for child in children] == ["b", "c", "e"]
    assert [child.text for child in children] == ["y", "", ""]
    assert [g.name for g in children[2].children] == ["f"]


# 70,000 bytes: past the 16-bit length field. A value cut at 65535 bytes
# would end inside a multi-byte character and fail to decode.
@pytest.mark.parametrize("char", ["x", "é", "€", "😀"], ids=["1-byte", "2-byte", "3-byte", "4-byte"])
def test_long_values_come_back_whole(char):
    value = char * (70_000 // len(char.encode("utf-8")) + 1)
    assert len(value.encode("utf-8")) >= 70_000
    root = parse(f'<r k="{value}">{value}</r>').root
    assert root.text == value
    assert root.attr("k") == value
    assert root.attrs == {"k": value}


# Bytes are decoded strictly at the boundary: each member that would return
# the invalid bytes raises, and the others still answer.
@pytest.mark.parametrize(
    "source, failing, working",
    [
        (b"<\xff>t</\xff>", ["name", "repr"], ["text", "attrs", "children", "attr"]),
        (b'<r k="\xc3">t</r>', ["attrs", "attr"], ["name", "text", "children", "repr"]),
        (b'<r \xfe="v"/>', ["attrs"], ["name", "text", "children", "attr", "repr"]),
        (b"<r>ok\xe2\x82</r>", ["text"], ["name", "attrs", "children", "attr", "repr"]),
    ],
    ids=["element name", "attribute value", "attribute name", "text"],
)
def test_invalid_utf8_raises_unicode_decode_error(source, failing, working):
    doc = parse(source)
    assert doc.element_count == 1
    for member in failing:
        with pytest.raises(UnicodeDecodeError):
            MEMBERS[member](doc.root)
    for member in working:
        MEMBERS[member](doc.root)


def test_element_cannot_be_made_from_python():
    with pytest.raises(TypeError):
        Element()


class ElementSubclass(Element):
    pass


class DocumentSubclass(Document):
    def __new__(cls, *args):
        return super().__new__(cls)


# Such an instance would have no native object behind it: reading any member
# crashed the interpreter.
@pytest.mark.parametrize("cls", [Element, Document, ElementSubclass, DocumentSubclass])
def test_bare_new_is_refused(cls):
    with pytest.raises(TypeError):
        cls.__new__(cls)


def test_subclass_of_document_still_constructs():
    class Sub(Document):
        pass

    assert Sub("<a/>").root.name == "a"


@pytest.mark.parametrize(
    "assign",
    [lambda e: setattr(e, "name", "x"), lambda e: setattr(e, "text", "x"), lambda e: setattr(e, "extra", 1)],
    ids=["name", "text", "new attribute"],
)
def test_elements_are_read_only(assign):
    with pytest.raises(AttributeError):
        assign(parse("<a/>").root)


# Names of every length around the cache's limit (64 bytes) and its word
# loads (4 and 8 bytes), each beside names of the same length that differ
# in one byte only: first, middle or last.
def _near_names():
    names = []
    for length in [1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 63, 64, 65, 100]:
        base = "".join(chr(ord("a") + i % 26) for i in range(length))
        for at in sorted({0, length // 2, length - 1}):
            names.append(base[:at] + "Z" + base[at + 1:])
        names.append(base)
    return names


@pytest.mark.parametrize(
    "names",
    [_near_names(), [f"n{i:05d}" for i in range(20_000)], ["x", "é", "x", "ü", "xé", "x"]],
    ids=["near-misses", "more-names-than-slots", "non-ascii-between"],
)
def test_names_stay_exact_when_many_share_the_cache(names):
    # Each name is an element's and its attribute's; every document is walked
    # twice, and a second document reads the names again in reverse order.
    for order in (names, names[::-1]):
        root = parse("<r>" + "".join(f'<{n} {n}="{i}"/>' for i, n in enumerate(order)) + "</r>").root
        for _ in range(2):
            assert [c.name for c in root.children] == order
            assert [c.attrs for c in root.children] == [{n: str(i)} for i, n in enumerate(order)]


@pytest.mark.parametrize("length", [0, 1, 2, 7, 8, 9, 4095, 4096, 4097])
@pytest.mark.parametrize("char", ["v", "é"], ids=["ascii", "non-ascii"])
def test_attribute_values_and_text_of_every_length(length, char):
    value = (char * length)[: max(length - 1, 0)] + "x" * (length > 0)
    root = parse(f'<r a="{value}" b="{value}"><t>{value}</t></r>').root
    assert root.attrs == {"a": value, "b": value}
    assert root.children[0].text == value
    assert root.text == value


# Texts of many runs, below and past the size from which gathered text is
# decoded by the module's own decoder: every width of character, runs cut
# around comments and instructions, and bytes that only decode once joined.
@pytest.mark.parametrize("size", [100, 4095, 4096, 20_000])
@pytest.mark.parametrize(
    "runs, expected",
    [
        ([b"ab", b"cd"], "abcd"),
        ([b"\xc3\xa9", b"x", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80"], "éx€😀"),
        ([b"x\xc3", b"\xa9y"], "xéy"),  # a character cut by a comment
    ],
    ids=["ascii", "every-width", "cut-character"],
)
@pytest.mark.parametrize("after", [b"", b"<after/>"], ids=["last", "followed"])
def test_text_of_many_runs(size, runs, expected, after):
    # The runs repeat until the text reaches `size` bytes, each followed by
    # a comment, an instruction or a tag. An element with a next sibling is
    # read in one pass over its records, the last one down the child links.
    between = [b"<!--c-->", b"<?p d?>", b"<i/>", b"<b>", b"</b>"]
    repeat = size // sum(map(len, runs)) + 1
    body = b"".join(run + between[i % len(between)]
                    for i, run in enumerate(runs * repeat))
    doc = parse(b"<top><r>" + body + b"</r>" + after + b"</top>")
    assert doc.root.children[0].text == doc.root.text == expected * repeat


@pytest.mark.parametrize("size", [10, 5000])
def test_malformed_text_of_many_runs_raises(size):
    body = b"x" * size + b"<!--c-->\xc3<i/>y"
    with pytest.raises(UnicodeDecodeError):
        parse(b"<r>" + body + b"</r>").root.text
