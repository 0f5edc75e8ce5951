"""The well-formedness check behind validate()."""
import pytest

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


def test_message_with_invalid_utf8_name_raises_on_conversion():
    with pytest.raises(UnicodeDecodeError):
        _brindlex.validate(b"<\xff>")
    # Invalid bytes outside names never reach a message.
    assert _brindlex.validate(b"<a>\xff</a>") == []


def test_deep_unclosed_nesting():
    xml = "".join(f"<e{i}>" for i in range(100_000))
    messages = _brindlex.validate(xml)
    assert len(messages) == 100_000
    assert messages[0] == "Unclosed tag: <e99999>"
    assert messages[-1] == "Unclosed tag: <e0>"


def test_signature_and_doc():
    assert _brindlex.validate.__doc__.startswith("validate(xml: str) -> list[str]")
    assert "Check well-formedness of an XML string." in _brindlex.validate.__doc__
