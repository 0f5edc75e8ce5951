"""Every public function and member, driven with arbitrary bytes and queries.

Nothing may raise but the documented exceptions: UnicodeDecodeError where
bytes that are not UTF-8 become a `str` (names, values, text, written XML,
`xpath_string`), RuntimeError from `parse_file` for a file it cannot read,
and TypeError for an argument that is not text. `validate` raises nothing.
"""
import re

import pytest
from hypothesis import HealthCheck, assume, example, given, settings
from hypothesis import strategies as st

import _brindlex
import brindlex
from brindlex.stats import measure

SETTINGS = settings(max_examples=150, deadline=None,
                    suppress_health_check=[HealthCheck.too_slow,
                                           HealthCheck.function_scoped_fixture])

MARKUP = [b"<a>", b"</a>", b"<b x='1'>", b"</b>", b"<c/>", b"<a y=\"2\" x='3'/>", b"text",
          b"<!--c-->", b"<![CDATA[d]]>", b"<?p q?>", b"<!DOCTYPE a>", b"&amp;", b"\xc3\xa9",
          b"\xff", b"\xc3", b"<", b">", b"/", b"'", b"\"", b"=", b" ", b"\n", b"\x00"]
# Bytes, and byte strings assembled from pieces of markup (valid or not).
XML = st.one_of(st.binary(max_size=120),
                st.lists(st.sampled_from(MARKUP), max_size=25).map(b"".join))

QUERY_PIECES = ["/", "//", ".", "..", "@", "*", "a", "b", "x", "text()", "node()", "[", "]",
                "(", ")", "1", "'1'", "=", "!=", "<", " and ", " or ", " div ", "|", ",",
                "child::", "parent::", "ancestor::", "following-sibling::", "count(",
                "position()", "last()", "not(", "string(", "concat(", "\xe9", "$"]
QUERY = st.one_of(st.lists(st.sampled_from(QUERY_PIECES), max_size=10).map("".join),
                  st.text(max_size=20))
FAN_OUT = re.compile(r"\.\.|//|::")


def decoded_or_unicode_error(read):
    """The value of `read()`, or None when it raised UnicodeDecodeError."""
    try:
        return read()
    except UnicodeDecodeError:
        return None


def touch_element(element, depth=0):
    """Reads every member of an element and, a few levels down, of its children."""
    for read in (lambda: element.name, lambda: element.text, lambda: element.attrs,
                 lambda: repr(element), lambda: element.attr("x"), lambda: element.attr(b"\xff"),
                 lambda: element.to_xml(), lambda: element.to_xml(pretty=False)):
        decoded_or_unicode_error(read)
    children = element.children
    assert isinstance(children, list)
    if depth < 3:
        for child in children[:4]:
            touch_element(child, depth + 1)


@SETTINGS
@given(XML)
def test_parsing_any_bytes(tmp_path, xml):
    for source in (xml, bytearray(xml), decoded_or_unicode_error(lambda: xml.decode("utf-8"))):
        if source is None:
            continue
        for make in (_brindlex.parse, _brindlex.Document):
            doc = make(source)
            assert doc.element_count >= 0
            touch_element(doc.root)
            for pretty in (True, False):
                decoded_or_unicode_error(lambda: doc.to_xml(pretty=pretty))
    path = tmp_path / "doc.xml"
    path.write_bytes(xml)
    assert _brindlex.parse_file(str(path)).element_count == _brindlex.parse(xml).element_count
    stats = decoded_or_unicode_error(lambda: measure(xml))
    assert stats is None or stats.size == len(xml)
    assert isinstance(_brindlex.validate(xml), list)


@SETTINGS
@given(XML, QUERY)
@example(b"", "$A")
def test_querying_any_document(xml, query):
    # Several steps that reach a node from many context nodes multiply the
    # working list; such queries are slow by design, not faulty.
    assume(len(FAN_OUT.findall(query)) <= 3)
    doc = _brindlex.parse(xml)
    try:
        brindlex.check_query(query)
    except brindlex.QuerySyntaxError as refused:
        # What the checker refuses, every query method refuses the same way.
        for call in (doc.xpath, doc.xpath_string, doc.root.xpath):
            with pytest.raises(brindlex.QuerySyntaxError) as raised:
                call(query)
            assert (raised.value.position, raised.value.reason) == (refused.position, refused.reason)
        return
    for q in (query, query.encode("utf-8")):
        try:
            found = doc.xpath(q)
            assert all(isinstance(e, _brindlex.Element) for e in found)
            assert isinstance(decoded_or_unicode_error(lambda: doc.xpath_string(q)), (str, type(None)))
            for element in [doc.root, *found[:3]]:
                assert isinstance(element.xpath(q), list)
        except brindlex.QuerySyntaxError as refused:
            # A valid expression that is not a node-set.
            assert refused.reason.startswith("not a node-set")
        except ValueError as unbound:
            # A variable that no query method can be given raises, as documented.
            assert "$" in query and str(unbound).startswith("unknown variable $")


@pytest.mark.parametrize("path", ["", "missing/nowhere.xml", ".", "a\x00b", b"\xff\xfe"])
def test_parse_file_raises_runtime_error_for_unreadable_paths(tmp_path, monkeypatch, path):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError):
        _brindlex.parse_file(path)


@pytest.mark.parametrize("call", [
    lambda: _brindlex.parse(None), lambda: _brindlex.Document(1), lambda: _brindlex.parse_file(2.0),
    lambda: _brindlex.validate([b"<a>"]), lambda: _brindlex.parse("<a/>").xpath(None),
    lambda: _brindlex.parse("<a/>").xpath_string(3), lambda: _brindlex.parse("<a/>").root.xpath(b"a", 1),
    lambda: _brindlex.parse("<a/>").root.attr(None),
    # A str that has no UTF-8 form.
    lambda: _brindlex.parse("<a>\ud800</a>"),
])
def test_arguments_that_are_not_text_raise_type_error(call):
    with pytest.raises(TypeError):
        call()
