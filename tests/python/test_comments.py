"""Comments and processing instructions: kept as nodes in their place, left out
of text, children and tables, and written back as they stand."""
import pytest

import brindlex
from _brindlex import parse

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'

# A configuration file whose comments and instructions carry information.
CONFIG = (
    '<?xml version="1.0"?>\n'
    "<!-- generated: do not edit -->\n"
    '<?xml-stylesheet type="text/xsl" href="config.xsl"?>\n'
    '<config version="2">'
    "<!-- the primary database --><db host=\"a\">main<!-- was: legacy --></db>"
    "<?reload interval=30?>"
    "<cache size=\"10\">  <!--off by default-->  </cache>"
    "<note>see <!-- not this --> the docs<?mark here?> first</note>"
    "</config>\n"
    "<!-- end -->"
)


def texts(elements):
    return [e.text for e in elements]


def test_comments_and_instructions_take_no_part_in_text_or_children():
    doc = parse(CONFIG)
    root = doc.root
    assert [child.name for child in root.children] == ["db", "cache", "note"]
    assert doc.element_count == 4
    assert texts(root.children) == ["main", "    ", "see  the docs first"]
    assert texts(doc.xpath("//note/text()")) == ["see ", " the docs", " first"]
    assert doc.xpath_string("//note") == "see  the docs first"
    assert doc.xpath("//db[. = 'main']")[0].attr("host") == "a"


def test_comments_and_instructions_are_nodes_of_their_own():
    doc = parse(CONFIG)
    assert texts(doc.xpath("/comment()")) == [" generated: do not edit ", " end "]
    assert texts(doc.xpath("/config//comment()")) == [
        " the primary database ", " was: legacy ", "off by default", " not this "]
    # node() selects an instruction too: its name is its target, its text the data.
    nodes = doc.xpath("/node()")
    assert [(n.name, n.text) for n in nodes] == [
        ("", "\n"), ("", " generated: do not edit "), ("", "\n"),
        ("xml-stylesheet", 'type="text/xsl" href="config.xsl"'), ("", "\n"),
        ("config", "main    see  the docs first"), ("", "\n"), ("", " end ")]
    assert [(n.name, n.text) for n in doc.xpath("/config/node()")[2:3]] == [("reload", "interval=30")]
    assert nodes[2].children == [] and nodes[2].attrs == {}


def test_tables_and_values_leave_them_out():
    doc = parse(CONFIG)
    assert brindlex.values(doc, "/config/*") == ["main", "    ", "see  the docs first"]
    assert brindlex.values(doc, "//note/text()") == ["see ", " the docs", " first"]
    assert brindlex.values(doc, "/config//comment()")[:2] == [" the primary database ", " was: legacy "]
    inferred = brindlex.read_table(doc, "/config/*")
    assert inferred.to_pylist() == [
        {"host": "a", "size": None, "db": "main", "note": None},
        {"host": None, "size": "10", "db": None, "note": None},
        {"host": None, "size": None, "db": None, "note": "see  the docs first"}]
    queried = brindlex.read_table(doc, "/config/*", {"first": "text()", "comment": "comment()",
                                                     "node": "node()"})
    assert queried.to_pylist() == [
        {"first": "main", "comment": " was: legacy ", "node": "main"},
        {"first": "  ", "comment": "off by default", "node": "  "},
        {"first": "see ", "comment": " not this ", "node": "see "}]


@pytest.mark.parametrize(
    "source, compact, pretty",
    [
        ("<!--a--><?b c?><r><!--d--><e/></r><!--f-->", "<!--a--><?b c?><r><!--d--><e/></r><!--f-->",
         "<!--a-->\n<?b c?>\n<r>\n  <!--d-->\n  <e/>\n</r>\n<!--f-->\n"),
        ("<r>x<!-- a < b & c -->y<?p  data <&> ?></r>", "<r>x<!-- a < b & c -->y<?p data <&> ?></r>",
         "<r>\nx  <!-- a < b & c -->\ny  <?p data <&> ?>\n</r>\n"),
        ("<!-- only -->", "<!-- only -->", "<!-- only -->\n"),
        ("<r><!--open", "<r><!--open--></r>", "<r>\n  <!--open-->\n</r>\n"),
        ("<r><?pi open", "<r><?pi open?></r>", "<r>\n  <?pi open?>\n</r>\n"),
    ],
    ids=["around and inside", "mixed content", "no element", "open comment", "open instruction"],
)
def test_to_xml_writes_them_back_in_place(source, compact, pretty):
    doc = parse(source)
    assert doc.to_xml(pretty=False) == DECLARATION + compact
    assert doc.to_xml() == DECLARATION + "\n" + pretty


def test_element_and_node_writes():
    doc = parse(CONFIG)
    assert doc.xpath("//db")[0].to_xml(False) == '<db host="a">main<!-- was: legacy --></db>'
    assert doc.xpath("//comment()")[0].to_xml(False) == "<!-- generated: do not edit -->"
    assert doc.xpath("/config/node()")[2].to_xml(False) == "<?reload interval=30?>"


def every_node(doc):
    """Each node with its kind, name and text, in document order."""
    kinds = {"element": "//*", "attribute": "//@*", "text": "//text()", "comment": "//comment()",
             "any": "//node()"}
    return {kind: [(n.name, n.text) for n in doc.xpath(query)] for kind, query in kinds.items()}


# Text outside the root element is not written, so these documents have none.
@pytest.mark.parametrize("source", [
    CONFIG.replace("\n", ""),
    "<r><?pi?><? x?><!----><!-- - --><!--x--->z</r>",
    "<r><e/><!--left open--",
    "<r><?pi left open?",
])
def test_compact_round_trip_keeps_every_node(source):
    written = parse(source).to_xml(pretty=False)
    assert every_node(parse(written)) == every_node(parse(source))
    assert parse(written).to_xml(pretty=False) == written
