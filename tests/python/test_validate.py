"""The well-formedness check behind validate()."""
import re

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _brindlex


@pytest.mark.parametrize(
    "xml, messages",
    [
        ("", []),
        ("<a/><b/>", []),
        ("<a><b></a>", ["Mismatched tags: expected </b>, got </a>", "Unclosed tag: <a>"]),
        ("</a>", ["End tag </a> without matching start tag"]),
        ("<a><b>", ["Unclosed tag: <b>", "Unclosed tag: <a>"]),
        ("<a><!-- <b> --><![CDATA[</c>]]></a>", []),
        ("<é><ü></é>", ["Mismatched tags: expected </ü>, got </é>", "Unclosed tag: <é>"]),
    ],
)
def test_messages(xml, messages):
    assert _brindlex.validate(xml) == messages
    assert _brindlex.validate(xml.encode("utf-8")) == messages
    assert _brindlex.validate(bytearray(xml.encode("utf-8"))) == messages
    assert _brindlex.validate(xml=xml) == messages


@pytest.mark.parametrize("value", [None, 3, ["<a>"]])
def test_non_text_argument_raises_type_error(value):
    with pytest.raises(TypeError):
        _brindlex.validate(value)


@pytest.mark.parametrize(
    "xml, messages",
    [
        (b"<caf\xe9><b></caf\xe9>",
         ["Mismatched tags: expected </b>, got </caf\\xe9>", "Unclosed tag: <caf\\xe9>"]),
        (b"</\xff\xfe>", ["End tag </\\xff\\xfe> without matching start tag"]),
        # A character cut short by the end of the name, and an encoded surrogate.
        (b"<a\xc3><\xed\xa0\x80>", ["Unclosed tag: <\\xed\\xa0\\x80>", "Unclosed tag: <a\\xc3>"]),
        # Only the bad bytes are escaped; the rest of the name decodes as usual.
        (b"<\xc3\xa9\xff>", ["Unclosed tag: <é\\xff>"]),
        # Invalid bytes outside names never reach a message.
        (b"<a>\xff</a>", []),
    ],
)
def test_names_that_are_not_utf8_are_escaped(xml, messages):
    assert _brindlex.validate(xml) == messages
    assert _brindlex.validate(bytearray(xml)) == messages


MESSAGE = re.compile(
    r"(End tag </.*> without matching start tag|Mismatched tags: expected </.*>, got </.*>"
    r"|Unclosed tag: <.*>)",
    re.DOTALL,
)


@settings(max_examples=300, deadline=None)
@given(st.one_of(st.binary(max_size=200),
                 st.lists(st.sampled_from([b"<a>", b"</a>", b"<\xe9>", b"</\xe9>", b"<!--", b"-->",
                                           b"<![CDATA[", b"]]>", b"<?", b"?>", b"/>", b"\xc3",
                                           b"<", b">", b" "]),
                          max_size=30).map(b"".join)))
def test_any_bytes_give_a_list_of_messages(xml):
    messages = _brindlex.validate(xml)
    assert isinstance(messages, list)
    assert all(MESSAGE.fullmatch(m) for m in messages), messages


def test_deep_unclosed_nesting():
    xml = "".join(f"<e{i}>" for i in range(100_000))
    messages = _brindlex.validate(xml)
    assert len(messages) == 100_000
    assert messages[0] == "Unclosed tag: <e99999>"
    assert messages[-1] == "Unclosed tag: <e0>"


def test_signature_and_doc():
    assert _brindlex.validate.__doc__.startswith("validate(xml: str) -> list[str]")
    assert "Check well-formedness of an XML string." in _brindlex.validate.__doc__
