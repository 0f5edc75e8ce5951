"""XPath 1.0 answers, checked against lxml.

Hypothesis draws documents (no references, so text as written is the data)
and expressions from the whole grammar: location paths on every axis with
every node test, predicates, filter expressions, unions, arithmetic,
comparisons, the function library. Every answer must equal lxml's: node-sets
node for node in document order, numbers, strings and booleans.

lxml departs from XPath 1.0 in a few places; the generator stays out of them
and `test_where_lxml_departs_from_xpath` names each with a case:

- it writes numbers with 15 significant digits and an exponent for large and
  small ones ("0.333333333333333", "1e+21"), where XPath asks for the fewest
  digits that read back to the same number and no exponent;
- it reads exponents in number literals ("1e3"), which XPath 1.0 does not have;
- it leaves the document node out of the node-sets it returns ("/" gives an
  empty list), though it counts it (count(/) is 1);
- it has no context position and size at the top level: position() and last()
  outside a predicate raise, where XPath gives 1 for both.

So generated expressions convert only integers and halves to strings.
"""
import math
import os

import lxml.etree as etree
import pytest
from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st

import _brindlex
import brindlex

# BRINDLEX_XPATH_EXAMPLES sets a longer run.
SETTINGS = settings(max_examples=int(os.environ.get("BRINDLEX_XPATH_EXAMPLES", "300")), deadline=None,
                    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])

NAMES = ["a", "b", "c"]
ATTRS = ["k", "m"]
WORDS = ["1", "2", "x", "y", " 3 ", "-1.5", ""]


@st.composite
def elements(draw, depth=0):
    name = draw(st.sampled_from(NAMES))
    attrs = draw(st.lists(st.sampled_from(ATTRS), unique=True, max_size=2))
    attrs = [(attr, draw(st.sampled_from(WORDS))) for attr in attrs]
    children = []
    if depth < 3:
        children = draw(st.lists(st.one_of(elements(depth + 1), st.sampled_from(WORDS[:4]).map(str),
                                           st.sampled_from(["<!--x-->", "<!--1-->", "<?t 2?>", "<?u?>"])),
                                 max_size=4))
    return name, attrs, children


def to_source(element, counter):
    name, attrs, children = element
    attrs = [("n", str(next(counter)))] + attrs
    parts = ["<", name] + [f' {attr}="{value}"' for attr, value in attrs] + [">"]
    for child in children:
        parts.append(child if isinstance(child, str) else to_source(child, counter))
    parts += ["</", name, ">"]
    return "".join(parts)


# ---------------------------------------------------------------------------
# Expressions, by the type they yield. Node-set expressions draw paths;
# the others combine them with operators and functions.

AXES = ["child::", "descendant::", "descendant-or-self::", "parent::", "self::", "attribute::",
        "ancestor::", "ancestor-or-self::", "following-sibling::", "preceding-sibling::",
        "following::", "preceding::", "", "@"]
TESTS = NAMES + ATTRS + ["n", "*", "node()", "text()", "comment()", "processing-instruction()",
                         "processing-instruction('t')"]


def node_sets(depth):
    def step(predicate):
        return st.builds(lambda axis, test, preds: axis + test + "".join(f"[{p}]" for p in preds),
                         st.sampled_from(AXES), st.sampled_from(TESTS),
                         st.lists(predicate, max_size=2))

    predicate = st.one_of(st.integers(1, 3).map(str), st.just("last()"),
                          st.just("position() != 2"), st.just("1.5")) if depth <= 0 else st.deferred(
        lambda: st.one_of(booleans(depth - 1), numbers(depth - 1), node_sets(depth - 1)))
    steps = st.one_of(step(predicate), st.sampled_from([".", ".."]))
    relative = st.builds(lambda first, rest: first + "".join(sep + s for sep, s in rest),
                         steps, st.lists(st.tuples(st.sampled_from(["/", "//"]), steps), max_size=2))
    path = st.builds("{}{}".format, st.sampled_from(["", "/", "//"]), relative)
    if depth <= 0:
        return path
    inner = st.deferred(lambda: node_sets(depth - 1))
    return st.one_of(
        path,
        st.builds("{} | {}".format, inner, inner),
        st.builds("({})[{}]".format, inner, st.one_of(st.integers(1, 2).map(str), st.just("last()"),
                                                       booleans(depth - 1))),
        st.builds("({})/{}".format, inner, relative),
    )


def numbers(depth):
    leaf = st.one_of(st.integers(-2, 4).map(str), st.just("0.5"), st.just("last()"),
                     st.just("position()"))
    if depth <= 0:
        return leaf
    inner = st.deferred(lambda: numbers(depth - 1))
    nodes = st.deferred(lambda: node_sets(depth - 1))
    return st.one_of(
        leaf,
        st.builds("{} {} {}".format, inner, st.sampled_from(["+", "-", "*", "div", "mod"]), inner),
        st.builds("-{}".format, inner),
        st.builds("count({})".format, nodes),
        st.builds("sum({})".format, nodes),
        st.builds("number({})".format, st.one_of(nodes, strings(depth - 1))),
        st.builds("{}({})".format, st.sampled_from(["floor", "ceiling", "round"]), inner),
        st.builds("string-length({})".format, strings(depth - 1)),
    )


def strings(depth):
    leaf = st.one_of(st.sampled_from(["'x'", "'1'", "' 2 '", "'é'", "''", "'abc'"]))
    if depth <= 0:
        return leaf
    inner = st.deferred(lambda: strings(depth - 1))
    nodes = st.deferred(lambda: node_sets(depth - 1))
    return st.one_of(
        leaf,
        st.builds("string({})".format, nodes),
        st.builds("concat({}, {})".format, inner, inner),
        st.builds("name({})".format, nodes),
        st.builds("local-name({})".format, nodes),
        st.builds("normalize-space({})".format, inner),
        st.builds("substring({}, {})".format, inner, st.sampled_from(["1", "2", "0.5", "-1", "1 div 0"])),
        st.builds("substring({}, {}, {})".format, inner, st.sampled_from(["1", "2", "1.5", "-1"]),
                  st.sampled_from(["1", "2", "1 div 0", "0 div 0"])),
        st.builds("substring-before({}, {})".format, inner, inner),
        st.builds("substring-after({}, {})".format, inner, inner),
        st.builds("translate({}, 'xé1', 'Y')".format, inner),
    )


def booleans(depth):
    leaf = st.sampled_from(["true()", "false()"])
    if depth <= 0:
        return leaf
    any_value = st.one_of(st.deferred(lambda: node_sets(depth - 1)), numbers(depth - 1),
                          strings(depth - 1), leaf)
    inner = st.deferred(lambda: booleans(depth - 1))
    return st.one_of(
        leaf,
        st.builds("{} {} {}".format, any_value, st.sampled_from(["=", "!=", "<", "<=", ">", ">="]), any_value),
        st.builds("{} {} {}".format, inner, st.sampled_from(["and", "or"]), inner),
        st.builds("not({})".format, any_value),
        st.builds("boolean({})".format, any_value),
        st.builds("{}({}, {})".format, st.sampled_from(["contains", "starts-with"]),
                  strings(depth - 1), strings(depth - 1)),
    )


def expressions():
    return st.one_of(node_sets(2), numbers(2), strings(2), booleans(2))


# ---------------------------------------------------------------------------
# Comparing answers.

def our_key(node):
    """A node's identity in a numbered document."""
    if not node.xpath(".."):
        return ("document",)
    parent = node.xpath("..")[0].attr("n")
    if node.xpath("self::comment()"):
        return ("comment", parent, node.text)
    if node.xpath("self::processing-instruction()"):
        return ("pi", parent, node.name, node.text)
    if node.name and not node.xpath("self::*"):
        return ("attribute", parent, node.name)
    if node.name:
        return ("element", node.attr("n"))
    return ("text", parent, node.text)


def lxml_key(node):
    if isinstance(node, etree._Comment):
        return ("comment", node.getparent().get("n"), node.text)
    if isinstance(node, etree._ProcessingInstruction):
        return ("pi", node.getparent().get("n"), node.target, node.text or "")
    if isinstance(node, etree._Element):
        return ("element", node.get("n"))
    if isinstance(node, etree._ElementTree):
        return ("document",)
    if node.is_attribute:
        return ("attribute", node.getparent().get("n"), node.attrname)
    parent = node.getparent()
    if node.is_tail:
        parent = parent.getparent()
    return ("text", parent.get("n"), str(node))


def same_answer(ours, theirs):
    if isinstance(theirs, list):
        # lxml leaves the document node out of the node-sets it returns.
        keys = [our_key(n) for n in ours]
        return isinstance(ours, list) and [k for k in keys if k != ("document",)] == [
            lxml_key(n) for n in theirs]
    if isinstance(theirs, bool):
        return isinstance(ours, bool) and ours == theirs
    if isinstance(theirs, float):
        return isinstance(ours, float) and (ours == theirs or (math.isnan(ours) and math.isnan(theirs)))
    return isinstance(ours, str) and ours == str(theirs)


@SETTINGS
@given(elements(), st.lists(expressions(), min_size=1, max_size=4))
# The union's first node is the document node, which lxml leaves out of the
# list: its string value is the document's, not the attribute's.
@example(("a", [], []), [".. | attribute::n"])
def test_expressions_answer_as_lxml_does(element, exprs):
    source = to_source(element, iter(range(10**6)))
    doc = brindlex.parse(source)
    lx = etree.fromstring(source)
    for expr in exprs:
        try:
            theirs = lx.xpath(expr)
        except etree.XPathEvalError:
            # position() and last() outside a predicate (see the note above).
            continue
        brindlex.check_query(expr)  # every expression XPath reads is accepted
        ours = brindlex.evaluate(doc, expr)
        assert same_answer(ours, theirs), (expr, ours, theirs)
        if isinstance(theirs, list):
            assert same_answer(doc.xpath(expr), theirs), expr
            string = theirs[0] if theirs and isinstance(theirs[0], str) else None
            if string is None or (ours and our_key(ours[0]) == ("document",)):
                string = lx.xpath(f"string({expr})")
            assert doc.xpath_string(expr) == string, expr


@SETTINGS
@given(elements(), node_sets(2))
def test_element_queries_answer_as_lxml_does(element, expr):
    source = to_source(element, iter(range(10**6)))
    lx = etree.fromstring(source)
    doc = brindlex.parse(source)
    lx_children = [child for child in lx if isinstance(child.tag, str)]  # elements only
    for ours, theirs in zip([doc.root, *doc.root.children[:2]], [lx, *lx_children[:2]]):
        try:
            expected = theirs.xpath(expr)
        except etree.XPathError:
            continue
        assert same_answer(ours.xpath(expr), expected), expr
        assert same_answer(brindlex.evaluate(ours, expr), expected), expr


# ---------------------------------------------------------------------------
# Named regressions: queries that gave wrong answers, on small fixtures.

NESTED = '<r><g><f n="2"/></g><f n="3"/></r>'
SIBLINGS = '<r><a><b/></a><c/></r>'
MIXED = '<r n="0"><x n="1" id="i">t<y n="2"/></x><y n="3" id=""/><z n="4"/></r>'


@pytest.mark.parametrize(
    "source, expr, expected",
    [
        # Node-sets are in document order, each node once.
        (NESTED, "//f/@n", ["@n=2", "@n=3"]),
        (NESTED, "//f/..", ["r", "g"]),
        (MIXED, "//y/../*", ["x", "y", "y", "z"]),
        # Attributes have their element as parent.
        (MIXED, "//@id/..", ["x", "y"]),
        (MIXED, "//@id/ancestor::*", ["r", "x", "y"]),
        # Reverse axes count positions from the context node.
        (MIXED, "//z/preceding-sibling::*[1]", ["y"]),
        (MIXED, "//y[@n=2]/ancestor::*[1]", ["x"]),
        (MIXED, "//z/preceding::*[2]", ["y"]),
        # Node tests on every axis.
        (MIXED, "//x/attribute::node()", ["@n=1", "@id=i"]),
        (MIXED, "//x/@node()", ["@n=1", "@id=i"]),
        (MIXED, "//x/descendant-or-self::text()", ["t"]),
        (MIXED, "//y/parent::x", ["x"]),
        (MIXED, "//y/parent::zz", []),
        # A non-integer position selects nothing.
        (MIXED, "*[1.5]", []),
        # [@id] tests existence; != drops elements without the attribute.
        (MIXED, "//*[@id]", ["x", "y"]),
        (MIXED, "//*[@id != 'i']", ["y"]),
        # Unions inside predicates; filter expressions.
        (MIXED, "//*[(@id | @n) = '4']", ["z"]),
        (MIXED, "(//y)[1]", ["y"]),
        (MIXED, "(//x | //z)[last()]", ["z"]),
        (MIXED, "(//*)[@id]/y", ["y"]),
        # Blanks between tokens.
        (MIXED, "child:: y", ["y"]),
        (MIXED, "child ::y", ["y"]),
        (MIXED, "//y [1]", ["y", "y"]),
        (MIXED, "//y\n/..", ["r", "x"]),
        # Names in any script.
        ("<r><été/><名前/></r>", "//été | //名前", ["été", "名前"]),
    ],
)
def test_regressions(source, expr, expected):
    doc = brindlex.parse(source)
    assert [label(e) for e in doc.xpath(expr)] == expected
    assert [label(e) for e in brindlex.evaluate(doc, expr)] == expected


def label(node):
    """An element by its name, an attribute as @name=value, text as itself."""
    if node.name and not node.xpath("self::*"):
        return f"@{node.name}={node.text}"
    return node.name or node.text


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("1 div 3", 0.3333333333333333),
        ("string(1 div 3)", "0.3333333333333333"),
        ("string(0.5)", "0.5"),
        ("string(-0)", "0"),
        ("string(1 div 0)", "Infinity"),
        ("string(-1 div 0)", "-Infinity"),
        ("string(0 div 0)", "NaN"),
        ("-1 div 0", -math.inf),
        ("2--2", 4.0),
        ("--1", 1.0),
        ("1 = 1 = 1", True),
        ("'01' = '1'", False),
        ("'01' = 1", True),
        ("'NaN' = 'NaN'", True),
        ("'inf' = 'Infinity'", False),
        ("number('12abc')", math.nan),
        ("number('0x10')", math.nan),
        ("number('inf')", math.nan),
        ("number(' 12 ')", 12.0),
        ("number('-.5')", -0.5),
        ("substring('12345', 2, 1 div 0)", "2345"),
        ("substring('12345', 0, 3)", "12"),
        ("substring('12345', 1.5, 2.6)", "234"),
        ("substring('12345', -42, 1 div 0)", "12345"),
        ("substring('12345', -1 div 0, 1 div 0)", ""),
        ("string-length('é')", 1.0),
        ("substring('été', 2, 1)", "t"),
        ("translate('été', 'é', 'e')", "ete"),
        ("sum(//*)", math.nan),
        ("sum(//@n)", 10.0),
        ("round(-0.5)", -0.0),
        ("round(2.5)", 3.0),
        ("//x = true()", True),
        ("//nothing = false()", True),
        ("//y/@id = ''", True),
        ("count(//*) = 5", True),
    ],
)
def test_expression_values(expr, expected):
    got = brindlex.evaluate(brindlex.parse(MIXED), expr)
    if isinstance(expected, float) and math.isnan(expected):
        assert math.isnan(got)
    else:
        assert (type(got), got) == (type(expected), expected)


def test_variables_and_the_context_of_an_element():
    doc = brindlex.parse(MIXED)
    x = doc.root.children[0]
    assert [e.name for e in brindlex.evaluate(doc, "//*[@n = $n]", n=3)] == ["y"]
    assert brindlex.evaluate(x, "concat($a, name(), $b)", a="<", b=True) == "<xtrue"
    assert brindlex.evaluate(x, "count(/r/*) + count(*)") == 4.0
    with pytest.raises(ValueError, match="unknown variable"):
        brindlex.evaluate(doc, "$missing")
    with pytest.raises(TypeError):
        brindlex.evaluate(doc, "$v", v=[1])


def test_views_of_attribute_and_text_nodes_read_their_value():
    doc = brindlex.parse('<r><item id="a1">x</item><item id="a2">y &amp; z</item></r>')
    assert [a.text for a in doc.xpath("//@id")] == ["a1", "a2"]
    assert [t.text for t in doc.xpath("//text()")] == ["x", "y &amp; z"]  # as written


@pytest.mark.parametrize("call", [
    lambda doc, q: doc.xpath(q),
    lambda doc, q: doc.root.xpath(q),
    lambda doc, q: doc.xpath_string(q),
    lambda doc, q: brindlex.evaluate(doc, q),
    lambda doc, q: brindlex.values(doc, q),
    lambda doc, q: brindlex.read_table(doc, q),
    lambda doc, q: brindlex.read_table(doc, "//x", {"c": q}),
])
@pytest.mark.parametrize("query", ["//[", "(//f)[1", "//{uri}class", "count(//a", "foo(1)", "@", "1[1]"])
def test_queries_the_engine_cannot_read_are_refused_everywhere(call, query):
    with pytest.raises(brindlex.QuerySyntaxError) as refused:
        call(brindlex.parse(MIXED), query)
    assert refused.value.query == query
    with pytest.raises(brindlex.QuerySyntaxError):
        brindlex.check_query(query)


@pytest.mark.parametrize("call", [
    lambda doc, q: doc.xpath(q),
    lambda doc, q: doc.root.xpath(q),
    lambda doc, q: brindlex.values(doc, q),
])
def test_a_query_for_nodes_that_yields_a_value_points_to_evaluate(call):
    with pytest.raises(brindlex.QuerySyntaxError, match="brindlex.evaluate"):
        call(brindlex.parse(MIXED), "count(//y)")


def test_value_columns():
    doc = brindlex.parse(MIXED)
    table = brindlex.read_table(doc, "/r/*", {"n": "@n", "kids": "count(*)", "both": "concat(@n, '-', @id)"})
    assert table.to_pylist() == [
        {"n": "1", "kids": "1", "both": "1-i"},
        {"n": "3", "kids": "0", "both": "3-"},
        {"n": "4", "kids": "0", "both": "4-"},
    ]


@pytest.mark.parametrize(
    "expr, lxml_answer, xpath_answer",
    [
        ("string(1 div 3)", "0.333333333333333", "0.3333333333333333"),
        ("string(1000000000000000000000)", "1e+21", "1000000000000000000000"),
        ("string(0.000001)", "1e-06", "0.000001"),
    ],
)
def test_where_lxml_departs_from_xpath(expr, lxml_answer, xpath_answer):
    assert etree.fromstring("<r/>").xpath(expr) == lxml_answer
    assert brindlex.evaluate(brindlex.parse("<r/>"), expr) == xpath_answer


def test_the_document_node_is_a_node():
    assert etree.fromstring("<r/>").xpath("/") == []
    doc = brindlex.parse("<r/>")
    assert [(e.name, e.children[0].name) for e in doc.xpath("/")] == [("", "r")]
    assert brindlex.evaluate(doc, "count(/) + count(ancestor-or-self::node())") == 3.0


def test_top_level_position_is_one_of_one():
    with pytest.raises(etree.XPathEvalError):
        etree.fromstring("<r/>").xpath("last()")
    assert brindlex.evaluate(brindlex.parse("<r/>"), "position() + last()") == 2.0


def test_exponents_are_not_xpath_numbers():
    assert etree.fromstring("<r/>").xpath("1e3") == 1000.0  # lxml reads them
    with pytest.raises(brindlex.QuerySyntaxError):
        brindlex.check_query("1e3")


NOTES = '<r xml:lang="en-GB"><!--c1--><a xml:lang="fr">x<?pi data?></a><!--c2--><?q?></r>'


@pytest.mark.parametrize(
    "expr",
    [
        "count(//comment())",
        "string(//comment()[2])",
        "string(//processing-instruction('pi'))",
        "name(//processing-instruction()[last()])",
        "count(//node())",
        "string(/r)",
        "count(//a/preceding::comment())",
        "boolean(//a[lang('fr')])",
        "boolean(//comment()[lang('en')])",
        "boolean(/r[lang('EN')])",
        "boolean(/r[lang('en-gb')])",
        "boolean(/r[lang('e')])",
    ],
)
def test_comments_instructions_and_lang_as_lxml_does(expr):
    expected = etree.fromstring(NOTES).xpath(expr)
    assert same_answer(brindlex.evaluate(brindlex.parse(NOTES), expr), expected), expected


@pytest.mark.parametrize("expr", ["count(//@*)", "count(//@xmlns)", "name((//@*)[1])", "count(//@*[. = 'u'])"])
def test_namespace_declarations_are_not_attributes(expr):
    source = '<r xmlns:x="u" xmlns="v" a="1"><b x:c="u"/></r>'
    expected = etree.fromstring(source).xpath(expr)
    assert same_answer(brindlex.evaluate(brindlex.parse(source), expr), expected), expected
