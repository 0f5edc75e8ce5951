"""The module, its registration, and Document: parse, parse_file, root, element_count."""
import gc
import os
import weakref

import pytest

import _brindlex
from _brindlex import Document, Element, parse, parse_file

# Members the binding library adds to every class by itself.
LIBRARY_MEMBERS = {"__doc__", "__module__", "_pybind11_conduit_v1_"}


def registered(namespace):
    return [name for name in vars(namespace) if name not in LIBRARY_MEMBERS]


def test_module_doc():
    assert _brindlex.__doc__ == "Brindlex: High-performance XML parser for Python"


@pytest.mark.parametrize(
    "namespace, names",
    [
        (_brindlex, ["Document", "Element", "parse", "parse_file", "validate"]),
        (Document, ["__init__", "root", "xpath", "xpath_string", "to_xml", "element_count"]),
        # Element has no constructor: its __init__ is the library's refusal.
        (
            Element,
            ["__init__", "name", "text", "attrs", "children", "attr", "xpath", "to_xml", "__repr__"],
        ),
    ],
    ids=["module", "Document", "Element"],
)
def test_registration_order(namespace, names):
    found = registered(namespace)
    if namespace is _brindlex:
        found = [name for name in found if not name.startswith("__")]
    assert found == names


@pytest.mark.parametrize(
    "cls, name, kind",
    [
        (Document, "root", property),
        (Document, "element_count", property),
        (Element, "name", property),
        (Element, "text", property),
        (Element, "attrs", property),
        (Element, "children", property),
    ],
)
def test_read_only_properties(cls, name, kind):
    member = vars(cls)[name]
    assert isinstance(member, kind)
    assert member.fset is None


@pytest.mark.parametrize(
    "function, doc",
    [
        (parse, "parse(xml: str) -> _brindlex.Document\n\nParse an XML string into a Document.\n"),
        (parse_file, "parse_file(path: str) -> _brindlex.Document\n\nParse an XML file into a Document.\n"),
        (Document.__init__, "__init__(self: _brindlex.Document, xml: str) -> None\n"),
        (Element.attr, "attr(self: _brindlex.Element, arg0: str) -> str\n"),
    ],
    ids=["parse", "parse_file", "Document.__init__", "Element.attr"],
)
def test_doc_strings_and_signatures(function, doc):
    assert function.__doc__ == doc


@pytest.mark.parametrize(
    "text, root_name, elements",
    [
        ("<a/><b/>", "a", 2),
        ("<a><b/></a>", "a", 2),
        ('<?xml version="1.0"?>\n<!-- c --><r x="1">t<s/><![CDATA[<u/>]]></r>\n', "r", 2),
        ("<a><b><c></a>", "a", 3),
        ("<r>" + "<i/>" * 1000 + "</r>", "r", 1001),
    ],
)
def test_parse_root_and_element_count(as_input, text, root_name, elements):
    doc = parse(as_input(text))
    assert doc.root.name == root_name
    assert doc.element_count == elements


@pytest.mark.parametrize("make", [parse, Document, lambda text: parse(xml=text), lambda text: Document(xml=text)],
                         ids=["parse", "Document", "parse(xml=)", "Document(xml=)"])
def test_every_way_of_parsing_gives_the_same_document(make):
    doc = make('<a k="v">x<b>y</b></a>')
    assert isinstance(doc, Document)
    assert (doc.root.name, doc.root.text, doc.root.attrs, doc.element_count) == ("a", "xy", {"k": "v"}, 2)
    assert [child.name for child in doc.root.children] == ["b"]


def test_bytearray_is_copied_at_parse_time():
    source = bytearray(b'<a k="v">text</a>')
    doc = parse(source)
    source[:] = b"#" * len(source)
    assert (doc.root.name, doc.root.attr("k"), doc.root.text) == ("a", "v", "text")


@pytest.mark.parametrize("make_source", [
    lambda: b'<a k="v">' + b"t" * 3 + b"</a>",
    lambda: '<a k="v">' + "t" * 3 + "</a>",
], ids=["bytes", "ascii str"])
def test_document_keeps_a_source_it_reads_in_place(make_source):
    # bytes and ASCII str are read where they lie: the document must keep them
    # alive after the caller has dropped its last reference.
    doc = parse(make_source())
    root = doc.root
    del doc
    gc.collect()
    assert (root.name, root.attr("k"), root.text, root.to_xml(pretty=False)) == ("a", "v", "ttt", '<a k="v">ttt</a>')


# One non-ASCII character of each width of str, moved over every offset of a
# 64-character block and around its ends: the runs of ASCII on either side go
# through the block-wise encoding path, the character itself through the
# one-by-one path.
@pytest.mark.parametrize("char", ["é", "€", "😀"], ids=["1-byte str", "2-byte str", "4-byte str"])
def test_str_with_one_wide_character_anywhere_parses_as_its_utf8(char):
    for total in (1, 15, 16, 17, 63, 64, 65, 130):
        for at in range(total):
            text = "a" * at + char + "b" * (total - at - 1)
            xml = f'<r k="{text}">{text}<i/>{text}</r>'
            from_str, from_bytes = parse(xml), parse(xml.encode("utf-8"))
            assert from_str.root.to_xml(pretty=False) == from_bytes.root.to_xml(pretty=False) == xml, (total, at)
            assert from_str.root.text == text * 2


# Strs of millions of characters are encoded in two halves at once, the first
# written backwards so that it ends where the second begins. Wide characters
# sit on and around the middle, where the halves meet, and at both ends.
HALF_SPLIT_UNITS = 1 << 22


def _large_str_document(fill, middle):
    body = fill * ((HALF_SPLIT_UNITS // 2) // len(fill))
    return f'<r>{body}{middle}{body}<i k="{middle}"/></r>'


@pytest.mark.parametrize("fill, middle", [
    ("a", "é"),
    ("aé", "ÿ" * 33),
    ("x€", "€"),
    ("€" * 7 + "b", "a€" * 20),
    ("😀c", "😀"),
    ("aé€😀", "é€😀" * 11),
], ids=["1-byte", "1-byte runs", "2-byte", "2-byte runs", "4-byte", "every width"])
def test_large_str_parses_as_its_utf8(fill, middle):
    for shift in range(-3, 4):
        xml = _large_str_document(fill, "q" * (shift + 3) + middle)
        assert len(xml) >= HALF_SPLIT_UNITS
        doc = parse(xml)
        assert doc.root.to_xml(pretty=False) == xml, shift
    root, text = doc.root, xml[len("<r>"):xml.rindex("<i ")]
    del doc, xml
    gc.collect()  # the encoded text belongs to the document, not to the str
    assert root.children[0].attr("k") == "q" * 6 + middle
    assert root.text == text


@pytest.mark.parametrize("at", ["start", "middle", "end"])
@pytest.mark.parametrize("fill", ["a", "€", "😀"], ids=["1-byte", "2-byte", "4-byte"])
def test_large_str_with_a_lone_surrogate_is_refused(fill, at):
    xml = _large_str_document(fill, "m")
    where = {"start": 4, "middle": len(xml) // 2, "end": len(xml) - 5}[at]
    with pytest.raises(TypeError):
        parse(xml[:where] + "\udc80" + xml[where + 1:])


@pytest.mark.parametrize(
    "text",
    ["", "no markup", "a < b > c", "<!-- only a comment -->", "<?pi only?>", "</x>"],
)
def test_document_without_elements_has_root_at_record_zero(as_input, text):
    doc = parse(as_input(text))
    root = doc.root
    assert doc.element_count == 0
    assert (root.name, root.text, root.attrs, root.children, root.attr("x")) == ("", "", {}, [], "")
    assert repr(root) == "<Element ''>"


def test_root_is_a_new_element_each_time():
    doc = parse("<a><b/></a>")
    first, second = doc.root, doc.root
    assert first is not second
    assert first != second  # no equality of their own: identity
    assert first.name == second.name == "a"
    assert doc.root.children is not doc.root.children
    assert doc.root.children[0] is not doc.root.children[0]


@pytest.mark.parametrize(
    "call",
    [
        lambda: parse(None),
        lambda: parse(1),
        lambda: parse(1.5),
        lambda: parse(["<a/>"]),
        lambda: parse(memoryview(b"<a/>")),
        lambda: parse(),
        lambda: parse("<a/>", "<b/>"),
        lambda: parse(text="<a/>"),
        lambda: parse("\ud800"),  # a lone surrogate has no UTF-8 form
        lambda: Document(None),
        lambda: Document(7),
        lambda: parse_file(None),
        lambda: parse_file(3),
        lambda: parse_file(file="x.xml"),
    ],
    ids=[
        "parse(None)", "parse(int)", "parse(float)", "parse(list)", "parse(memoryview)", "parse()",
        "parse(two)", "parse(text=)", "parse(surrogate)", "Document(None)", "Document(int)",
        "parse_file(None)", "parse_file(int)", "parse_file(file=)",
    ],
)
def test_wrong_arguments_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_parse_file_reads_what_parse_reads(xml_file):
    text = '<?xml version="1.0"?>\n<catalog><item id="i1" seller="Łukasz">Café &amp; more</item></catalog>\n'
    from_file = parse_file(xml_file(text))
    from_text = parse(text)
    for doc in (from_file, from_text):
        item = doc.root.children[0]
        assert (item.attrs, item.text) == ({"id": "i1", "seller": "Łukasz"}, "Café &amp; more")
    assert from_file.element_count == from_text.element_count == 2


def test_parse_file_by_keyword_and_with_a_non_ascii_name(xml_file):
    path = xml_file("<r/>", name="café ü.xml")
    assert parse_file(path=path).root.name == "r"


def test_parse_file_of_an_empty_file(xml_file):
    doc = parse_file(xml_file(""))
    assert doc.element_count == 0
    assert (doc.root.name, doc.root.text) == ("", "")


@pytest.mark.parametrize(
    "make_path, message_prefix",
    [
        (lambda tmp: os.path.join(tmp, "missing.xml"), "Cannot open file: "),
        (lambda tmp: os.path.join(tmp, "no such dir", "x.xml"), "Cannot open file: "),
        (lambda tmp: "", "Cannot open file: "),
        (lambda tmp: tmp, "Cannot read file: "),  # a directory opens, then reading fails
        (lambda tmp: os.path.join(tmp, "a\0b.xml"), "Cannot open file: "),
        (lambda tmp: os.fsencode(tmp) + b"/\xff.xml", "Cannot open file: "),
    ],
    ids=["missing", "missing dir", "empty path", "directory", "NUL in path", "non-UTF-8 bytes"],
)
def test_parse_file_errors_name_the_path(tmp_path, make_path, message_prefix):
    path = make_path(str(tmp_path))
    with pytest.raises(RuntimeError) as caught:
        parse_file(path)
    assert str(caught.value) == message_prefix + os.fsdecode(path)


def test_parse_file_refuses_sources_of_4_gib_or_more(tmp_path):
    path = tmp_path / "huge.xml"
    with open(path, "wb") as f:
        f.truncate(2**32)  # sparse: no disk space, and refused before any reading
    with pytest.raises(ValueError, match="4 GiB"):
        parse_file(str(path))


def test_elements_keep_their_document_alive():
    doc = parse('<a k="v"><b>x</b><c/></a>')
    alive = weakref.ref(doc)
    root = doc.root
    grandchild_list = root.children
    del doc
    gc.collect()
    assert alive() is not None
    assert (root.name, root.attrs, root.text) == ("a", {"k": "v"}, "x")
    del root
    gc.collect()
    assert alive() is not None
    assert [e.name for e in grandchild_list] == ["b", "c"]
    del grandchild_list
    gc.collect()
    assert alive() is None


def test_element_from_a_temporary_document():
    children = parse("<a><b>one</b><c>two</c></a>").root.children
    gc.collect()
    parse("<x>" + "y" * 10000 + "</x>")  # reuse freed memory, if any was freed
    assert [(e.name, e.text) for e in children] == [("b", "one"), ("c", "two")]


def test_deep_nesting_flattens_after_255_levels():
    doc = parse("<d>" * 300 + "</d>" * 300)
    assert doc.element_count == 300
    node, depth = doc.root, 1
    while len(node.children) == 1:
        node, depth = node.children[0], depth + 1
    assert depth == 255
    flattened = node.children
    assert len(flattened) == 300 - 255
    assert all(e.children == [] for e in flattened)
