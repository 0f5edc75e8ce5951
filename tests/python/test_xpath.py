"""Queries from Python: axes, predicates, functions, unions and entry points."""
import gc

import pytest

import _brindlex
import brindlex

# Records of CATALOG, in document order:
#   r(id=top) > [a(id=1) > ["x", a(id=2) > ["y"]], a(id=3) > ["z"],
#                b(n=5) > ["12.5"], b(n=abc) > ["abc"], c(flag) > [], p:item > ["true"]]
CATALOG = (
    '<r id="top"><a id="1">x<a id="2">y</a></a><a id="3">z</a>'
    '<b n="5">12.5</b><b n="abc">abc</b><c flag=""/><p:item>true</p:item></r>'
)


@pytest.fixture(scope="module")
def catalog():
    return _brindlex.parse(CATALOG)


def describe(elements):
    """Each result as name#id, name:text for id-less nodes, or @name=value."""
    out = []
    for e in elements:
        if e.name and not e.xpath("self::*"):
            out.append(f"@{e.name}")
        elif e.name and e.attr("id"):
            out.append(f"{e.name}#{e.attr('id')}")
        else:
            out.append(f"{e.name}:{e.text}")
    return out


@pytest.mark.parametrize(
    "query, expected",
    [
        # Child steps start at the root element; absolute paths at the document.
        ("a", ["a#1", "a#3"]),
        ("/r/a", ["a#1", "a#3"]),
        ("r", []),
        # Every path gives document order, each node once.
        ("//a", ["a#1", "a#2", "a#3"]),
        ("descendant::a", ["a#1", "a#2", "a#3"]),
        ("descendant-or-self::*[@id][1]", ["r#top"]),
        ("/r/a/..", ["r#top"]),
        ("a/a/parent::foo", []),
        ("a/a/parent::a", ["a#1"]),
        ("//a[@id='2']/ancestor::*", ["r#top", "a#1"]),
        ("//a[@id='2']/ancestor::*[1]", ["a#1"]),
        ("//a[@id='2']/ancestor-or-self::a", ["a#1", "a#2"]),
        ("a[1]/following-sibling::*[1]", ["a#3"]),
        ("c/following-sibling::*", ["p:item:true"]),
        # Reverse axes count positions from the context node outwards.
        ("c/preceding-sibling::*[1]", ["b:abc"]),
        ("c/preceding-sibling::*[last()]", ["a#1"]),
        ("c/preceding-sibling::b", ["b:12.5", "b:abc"]),
        ("self::r", ["r#top"]),
        ("self::node()/self::x", []),
        ("a[1]/text()", [":x"]),
        ("//text()[.='y']", [":y"]),
        ("@id/..", ["r#top"]),
        ("attribute::node()", ["@id"]),
        ("@node()", ["@id"]),
        ("comment()", []),
        ("p:item", ["p:item:true"]),
        ("*[last()]", ["p:item:true"]),
    ],
)
def test_axes_and_node_tests(catalog, query, expected):
    assert describe(catalog.xpath(query)) == expected


# Name tests compare a record's name in pieces that depend on its length:
# every length up to past sixteen bytes, with a near miss that differs from
# the name in each single byte, among siblings and below them.
@pytest.mark.parametrize("length", range(1, 21))
def test_name_tests_tell_names_apart_that_differ_in_one_byte(length):
    name = "n" * length
    misses = [name[:i] + "m" + name[i + 1:] for i in range(length)] + [name + "n"] + ([name[:-1]] if length > 1 else [])
    body = "".join(f'<{m} k="{m}"><{name} k="deep"/></{m}>' for m in misses)
    doc = _brindlex.parse(f'<r>{body}<{name} k="top"/></r>')
    assert [e.attr("k") for e in doc.xpath(f"/r/{name}")] == ["top"]
    assert sorted(e.attr("k") for e in doc.xpath(f"//{name}")) == ["deep"] * len(misses) + ["top"]
    assert [e.attr("k") for e in doc.xpath(f"/r/*/{name}[1]")] == ["deep"] * len(misses)
    assert [e.attr("k") for e in doc.xpath(f"//r/{misses[-1]}")] == [misses[-1]]


@pytest.mark.parametrize(
    "query, expected",
    [
        ("@*", ["@id"]),
        ("b/@n", ["@n", "@n"]),
        ("//@id", ["@id", "@id", "@id", "@id"]),
    ],
)
def test_attribute_results(catalog, query, expected):
    assert describe(catalog.xpath(query)) == expected


@pytest.mark.parametrize(
    "query, expected",
    [
        # A number selects the position it equals; other values by truth.
        ("*[2.9]", []),
        ("*[2]", ["a#3"]),
        ("*[0]", []),
        ("*[-1]", []),
        ("*[0 div 0 - 1]", []),
        ("a[2][1]", ["a#3"]),
        ("*[position() > 1][2]", ["b:12.5"]),
        ("*[last()]", ["p:item:true"]),
        ("*[@id]", ["a#1", "a#3"]),
        ("*[@flag]", ["c:"]),
        ("*[@*]", ["a#1", "a#3", "b:12.5", "b:abc", "c:"]),
        ("*[not(@*)]", ["p:item:true"]),
        # A node compared with a number compares as a number (NaN for "abc").
        ("b[. > 10]", ["b:12.5"]),
        ("b[number(.) > 10]", ["b:12.5"]),
        ("b[@n >= 5]", ["b:12.5"]),
        ("b[@n != 5]", ["b:abc"]),
        ("*[a = 'y']", ["a#1"]),
        ("*[p:item = true()]", []),
        ("self::*[p:item = true()]", ["r#top"]),
        ("b[. = 12.5]", ["b:12.5"]),
        ("*[. = '']", ["c:"]),
        ("*[b != b]", []),
        ("self::*[b != b]", ["r#top"]),
        ("self::*[b = b]", ["r#top"]),
        ("self::*[nothing = nothing]", []),
        ("*[1 = 1 and 2 > 1 or false()]", ["a#1", "a#3", "b:12.5", "b:abc", "c:", "p:item:true"]),
        ("*[local-name() = 'item']", ["p:item:true"]),
    ],
)
def test_predicates(catalog, query, expected):
    assert describe(catalog.xpath(query)) == expected


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("1 div 0", "Infinity"),
        ("-1 div 0", "-Infinity"),
        ("0 div 0", "NaN"),
        ("-(1 div 0)", "-Infinity"),
        ("5 mod 3", "2"),
        ("-5 mod 3", "-2"),
        ("5 mod 0", "NaN"),
        ("1 + 2 * 3", "7"),
        ("8 - 2 - 1", "5"),
        ("1 div 2", "0.5"),
        ("2 div 3", "0.6666666666666666"),
        ("0.1 + 0.2", "0.30000000000000004"),
        ("count(a)", "2"),
        ("count(//a) + count(//b)", "5"),
        ("sum(b)", "NaN"),
        ("sum(b[1])", "12.5"),
        ("sum(@*)", "NaN"),
        ("number('12abc')", "NaN"),
        ("number('abc')", "NaN"),
        ("number()", "NaN"),
        ("floor(2.5)", "2"),
        ("ceiling(2.1)", "3"),
        ("round(2.5)", "3"),
        ("round(-2.5)", "-2"),
        ("abs(-3)", "3"),
        ("string-length('é')", "1"),
        ("string-length()", "14"),
        ("substring('12345', 2)", "2345"),
        ("substring('12345', 1.5)", "2345"),
        ("substring('12345', 0, 3)", "12"),
        ("substring('12345', -1, 3)", "1"),
        ("substring('12345', 2, 2.5)", "234"),
        ("substring('12345', 0 div 0 - 1)", ""),
        ("substring-before('abc', 'b')", "a"),
        ("substring-before('abc', '')", ""),
        ("substring-after('abc', 'b')", "c"),
        ("substring-after('abc', '')", "abc"),
        ("substring-after('abc', 'x')", ""),
        ("concat('a', \"b\", 1)", "ab1"),
        ("normalize-space(' a  b\t')", "a b"),
        ("translate('aabc', 'aab', 'X')", "XXc"),
        ("contains('abc', '')", "true"),
        ("starts-with('abc', 'ab')", "true"),
        ("ends-with('abc', 'bc')", "true"),
        ("ends-with('c', 'bc')", "false"),
        ("not(0)", "true"),
        ("boolean('0')", "true"),
        ("name()", "r"),
        ("name(p:item)", "p:item"),
        ("local-name(p:item)", "item"),
        ("local-name(nothing)", ""),
        ("namespace-uri()", ""),
        ("string()", "xyz12.5abctrue"),
        ("string(b)", "12.5"),
        # text() is the node-type test: the text of r's first text child (it has none).
        ("text()", ""),
        ("a[1]/text()", "x"),
        ("count(*) * 2", "12"),
        ("2 * 3", "6"),
        ("count(@*)", "1"),
        ("count(@id)", "1"),
        ("name(@*)", "id"),
        ("position()", "1"),
        ("last()", "1"),
        ("1 = true()", "true"),
        ("'true' = true()", "true"),
        ("'' = 0", "false"),
    ],
)
def test_expression_values(catalog, expression, expected):
    # The root is the only candidate of self::*; the predicate keeps it exactly
    # when the expression's text equals the expected one. The "=" prefix makes
    # both sides non-numeric, so they compare as bytes ("NaN" would otherwise
    # read as a number and equal nothing).
    query = f"self::*[concat('=', {expression}) = '={expected}']"
    assert describe(catalog.xpath(query)) == ["r#top"], expression
    # A predicate the parser stops in early could be true whatever it compares.
    wrong = f"self::*[concat('=', {expression}) = '={expected}?']"
    assert catalog.xpath(wrong) == [], expression


def test_text_of_attribute_candidates(catalog):
    assert len(catalog.xpath("//@id[. = '2']")) == 1
    assert catalog.xpath("//@id[text() = '2']") == []
    assert len(catalog.xpath("//@id[string() = '2']")) == 1
    assert [e.name for e in catalog.xpath("//@id[name() = 'id']")] == ["id"] * 4


@pytest.mark.parametrize(
    "query, expected",
    [
        ("//a | //b", ["a#1", "a#2", "a#3", "b:12.5", "b:abc"]),
        ("//b | //a", ["a#1", "a#2", "a#3", "b:12.5", "b:abc"]),
        ("/r/a/.. | /nothing", ["r#top"]),
        ("//a | //a[1]", ["a#1", "a#2", "a#3"]),
        ("b[@n='x|y'] | c", ["c:"]),
        ('b[@n="5"] | c', ["b:12.5", "c:"]),
        # The document record sorts first.
        ("//a[@id='2']/.. | //a[@id='2']/ancestor::node()", [":xyz12.5abctrue", "r#top", "a#1"]),
    ],
)
def test_unions_are_sorted_and_deduplicated(catalog, query, expected):
    assert describe(catalog.xpath(query)) == expected


@pytest.mark.parametrize(
    "query, expected",
    [
        (".", ["r#top"]),
        ("/", [":xyz12.5abctrue"]),
        ("/r/..", [":xyz12.5abctrue"]),
    ],
)
def test_starting_context_of_document_queries(catalog, query, expected):
    assert describe(catalog.xpath(query)) == expected


def test_element_queries_are_relative_to_the_element_and_absolute_from_the_document(catalog):
    first = catalog.xpath("a")[0]
    assert describe(first.xpath("a")) == ["a#2"]
    assert describe(first.xpath("/a")) == []
    assert describe(first.xpath("/r/a")) == ["a#1", "a#3"]
    assert describe(first.xpath("//a")) == ["a#1", "a#2", "a#3"]
    assert describe(first.xpath(".//a")) == ["a#2"]
    assert describe(first.xpath("a | ../b")) == ["a#2", "b:12.5", "b:abc"]
    assert describe(first.xpath("..")) == ["r#top"]
    assert describe(catalog.root.xpath("a | b")) == ["a#1", "a#3", "b:12.5", "b:abc"]


@pytest.mark.parametrize(
    "query, expected",
    [
        ("//missing", ""),
        ("//@id", "top"),
        ("a", "xy"),
        ("//b", "12.5"),
        ("/", "xyz12.5abctrue"),
        ("//text()", "x"),
    ],
)
def test_xpath_string(catalog, query, expected):
    assert catalog.xpath_string(query) == expected


@pytest.mark.parametrize("source", ["", "just text", "<?xml version='1.0'?>"])
def test_document_without_elements_starts_from_the_document(source):
    doc = _brindlex.parse(source)
    [document] = doc.xpath(".")
    text = "just text" if source == "just text" else ""
    assert (document.name, document.text, document.attrs, document.children) == ("", text, {}, [])
    assert doc.xpath("*") == []
    assert doc.xpath("..") == []
    assert [e.text for e in doc.xpath("/")] == [text]
    assert doc.xpath_string("//text()") == ("just text" if source == "just text" else "")


def test_results_keep_the_document_alive():
    elements = _brindlex.parse("<r><a>1</a><a>2</a></r>").xpath("a")
    gc.collect()
    assert [e.text for e in elements] == ["1", "2"]


@pytest.mark.parametrize("method", ["xpath", "xpath_string"])
def test_query_argument_rules(catalog, method):
    call = getattr(catalog, method)
    with pytest.raises(TypeError):
        call(None)
    with pytest.raises(TypeError):
        call(arg0="a")
    assert repr(call(b"a")) == repr(call("a"))
    with pytest.raises(TypeError):
        catalog.root.xpath(1)


def test_registered_signatures():
    assert _brindlex.Document.xpath.__doc__.startswith(
        "xpath(self: _brindlex.Document, arg0: str) -> list[_brindlex.Element]"
    )
    assert _brindlex.Document.xpath_string.__doc__.startswith(
        "xpath_string(self: _brindlex.Document, arg0: str) -> str"
    )
    assert _brindlex.Element.xpath.__doc__.startswith(
        "xpath(self: _brindlex.Element, arg0: str) -> list[_brindlex.Element]"
    )


def test_xpath_string_raises_on_invalid_utf8():
    doc = _brindlex.parse(b"<r><a>\xff</a></r>")
    with pytest.raises(UnicodeDecodeError):
        doc.xpath_string("a")


@pytest.mark.parametrize(
    "query, reason",
    [
        ("", "missing operand"),
        ("$$$", "unexpected character"),
        ("|", "missing operand"),
        ("a |  | c", "missing operand"),
        ("count()", "wrong number of arguments"),
        ("concat('a')", "wrong number of arguments"),
        ("count('x')", "not a node-set"),
        ("upper-case('a')", "unknown function"),
        ("child::", "missing name"),
        ("a/", "missing location step"),
        ("nope::a", "unknown axis"),
        ("a[1", "missing ']'"),
        ("(a", "missing ')'"),
        ("a[@x = 'y]", "missing closing quote"),
        ("a b", "expected an operator"),
        ("a)", "unexpected token"),
    ],
)
def test_queries_that_do_not_read_are_refused(catalog, query, reason):
    for call in (catalog.xpath, catalog.root.xpath, catalog.xpath_string):
        with pytest.raises(brindlex.QuerySyntaxError) as refused:
            call(query)
        assert refused.value.reason == reason
