"""Hostile documents: huge, deep, wide, random and undecodable inputs.

Each case runs in a child interpreter (a crash fails that case only) and
reports what it read back, which must be whole: counts, lengths and the
bytes at the ends of long values.
"""
import textwrap

import pytest

# Runs `body` on a thread with a 1 MiB stack, the way a host application's
# worker might; its result (or exception) comes back to the caller.
PRELUDE = """
import json, random, threading
import _brindlex

def on_small_stack(body):
    out = {}
    def run():
        try:
            out["value"] = body()
        except BaseException as error:
            out["error"] = error
    threading.stack_size(1 << 20)
    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
    if "error" in out:
        raise out["error"]
    return out["value"]
"""

CASES = {
    "1,000,000 nested start tags": (
        """
        doc = _brindlex.parse("<a>" * 1_000_000)
        def read():
            return {
                "count": doc.element_count,
                "all": len(doc.xpath("//a")),
                "text": doc.root.text,
                "rewritten": _brindlex.parse(doc.to_xml(pretty=False)).element_count,
                "unclosed": len(_brindlex.validate("<a>" * 1_000_000)),
            }
        print(json.dumps(on_small_stack(read)))
        """,
        {"count": 10**6, "all": 10**6, "text": "", "rewritten": 10**6, "unclosed": 10**6},
    ),
    "one element with 1,000,000 attributes": (
        """
        n = 1_000_000
        doc = _brindlex.parse("<r " + " ".join(f'a{i}="{i}"' for i in range(n)) + "/>")
        attrs = doc.root.attrs
        rewritten = _brindlex.parse(doc.root.to_xml(pretty=False)).root
        print(json.dumps({
            "count": len(attrs),
            "last": attrs[f"a{n - 1}"],
            "attr": doc.root.attr("a500000"),
            "selected": len(doc.xpath(f"/r[@a{n - 1}='{n - 1}']")),
            "rewritten": len(rewritten.attrs),
        }))
        """,
        {"count": 10**6, "last": "999999", "attr": "500000", "selected": 1, "rewritten": 10**6},
    ),
    "a 100 MB text run": (
        """
        run = "0123456789" * 10_000_000 + "end"
        doc = _brindlex.parse("<r>" + run + "</r>")
        text = doc.root.text
        via_query = doc.xpath_string("/r/text()")
        written = doc.to_xml(pretty=False)
        print(json.dumps({
            "length": len(text),
            "whole": text == run,
            "query": via_query == run,
            "written": written.endswith(run + "</r>"),
        }))
        """,
        {"length": 100_000_003, "whole": True, "query": True, "written": True},
    ),
    "100,000 top-level elements": (
        """
        doc = _brindlex.parse('<a i="0"/>' + "".join(f'<a i="{i}"/>' for i in range(1, 100_000)))
        top = doc.xpath("/a")
        print(json.dumps({
            "count": doc.element_count,
            "top": len(top),
            "last": top[-1].attr("i"),
            "root": doc.root.attr("i"),
            "written": doc.to_xml(pretty=False),
        }))
        """,
        {
            "count": 100_000,
            "top": 100_000,
            "last": "99999",
            "root": "0",
            "written": '<?xml version="1.0" encoding="UTF-8"?><a i="0"/>',
        },
    ),
    "random bytes": (
        """
        rng = random.Random(20240601)
        checks = []
        for size in (1, 10, 1000, 100_000, 5_000_000):
            # Random bytes, and random bytes rich in markup.
            for data in (rng.randbytes(size),
                         bytes(rng.choice(b"<>/=\\"' ab!?-[]\\xff") for _ in range(min(size, 200_000)))):
                doc = _brindlex.parse(data)
                # Every element is reachable from the document, once.
                checks.append(len(doc.xpath("//*")) == doc.element_count)
                for node in [doc.root] + doc.xpath("//*")[:500]:
                    for read in (lambda: node.name, lambda: node.attrs, lambda: node.text,
                                 lambda: node.to_xml()):
                        try:
                            read()
                        except UnicodeDecodeError:
                            pass
                try:
                    _brindlex.validate(data)
                except UnicodeDecodeError:
                    pass
        print(json.dumps({"checked": len(checks), "all": all(checks)}))
        """,
        {"checked": 10, "all": True},
    ),
}


@pytest.mark.parametrize("code, expected", CASES.values(), ids=CASES.keys())
def test_hostile_document(run_child, code, expected):
    assert run_child(PRELUDE + textwrap.dedent(code), timeout=300) == expected


# Every member that turns bytes into str, on bytes that are not UTF-8: each
# raises UnicodeDecodeError, and the readable parts still read. validate
# alone escapes the bad bytes of names in its messages.
UNDECODABLE = b"<r\xff a\xfe='1' b='\xc3' ok='yes'>\xe2\x82<c\xff/>t</r>"
DECODING = {
    "name": ("doc.root.name", None),
    "attribute name": ("doc.root.attrs", None),
    "attribute value": ("doc.root.attr('b')", None),
    "readable attribute": ("doc.root.attr('ok')", "yes"),
    "text": ("doc.root.text", None),
    "text run": ("doc.root.xpath('text()')[1].text", "t"),
    "child name": ("doc.root.children[0].name", None),
    "document to_xml": ("doc.to_xml()", None),
    "element to_xml": ("doc.root.children[0].to_xml()", None),
    "xpath_string": ("doc.xpath_string('/*')", None),
    "xpath over names": ("len(doc.xpath('//*'))", 2),
    "validate": ("_brindlex.validate(xml)", ["Mismatched tags: expected </r\\xff>, got </r>"]),
    "validate, well formed": ("_brindlex.validate(b'<\\xff>x</\\xff>')", []),
    "repr": ("repr(doc.root)", None),
}


@pytest.mark.parametrize("expression, expected", DECODING.values(), ids=DECODING.keys())
def test_undecodable_bytes_raise_unicode_decode_error(run_child, expression, expected):
    code = f"""
        import json, _brindlex
        xml = {UNDECODABLE!r}
        doc = _brindlex.parse(xml)
        try:
            result = {expression}
        except UnicodeDecodeError:
            result = "UnicodeDecodeError"
        print(json.dumps(result))
    """
    assert run_child(code) == ("UnicodeDecodeError" if expected is None else expected)
