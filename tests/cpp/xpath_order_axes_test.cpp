// The reverse and document-order axes: positions in a step's predicates
// count from the context node outwards (nearest first), results come back
// in document order, and attributes stand at their element's place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/shred.h"
#include "table_builder.h"
#include "xpath/query.h"
#include "xpath_text.h"

namespace brindlex::xpath {
namespace {

using testing::nodes_text;

struct AxisCase {
  const char* query;
  const char* expected;
};

void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.query; }

//   r
//   ├── a @x @y
//   │   ├── b
//   │   ├── "t"
//   │   └── c
//   ├── d
//   │   └── e
//   └── f
const char kSource[] = "<r><a x='1' y='2'><b/>t<c/></a><d><e/></d><f/></r>";

class OrderAxesTest : public ::testing::TestWithParam<AxisCase> {
 protected:
  static void expect_selects(const NodeTable& table, const AxisCase& c) {
    EXPECT_EQ(nodes_text(table, run_query(table, document_context(table), c.query)), c.expected);
  }
};

// The parsed document, whose subtrees are contiguous.
TEST_P(OrderAxesTest, OnAParsedDocument) {
  const NodeTable table = shred(kSource, sizeof kSource - 1);
  expect_selects(table, GetParam());
}

// The same tree built by hand, attribute records placed after the
// element's content, so neither contiguity nor index adjacency holds.
TEST_P(OrderAxesTest, OnAHandBuiltTable) {
  TableBuilder builder;
  const NodeIndex r = builder.add_child(1, kElement, "r");
  const NodeIndex a = builder.add_child(r, kElement, "a");
  builder.add_child(a, kElement, "b");
  builder.add_child(a, kText, nullptr, "t");
  builder.add_child(a, kElement, "c");
  const NodeIndex d = builder.add_child(r, kElement, "d");
  builder.add_child(d, kElement, "e");
  builder.add_child(r, kElement, "f");
  builder.add_attribute(a, "x", "1");
  builder.add_attribute(a, "y", "2");
  expect_selects(builder.table(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Preceding, OrderAxesTest, ::testing::Values(
    AxisCase{"//e/preceding::*", "a b c"},            // ancestors excluded, document order
    AxisCase{"//e/preceding::*[1]", "c"},             // position 1 is the nearest
    AxisCase{"//e/preceding::*[2]", "b"},
    AxisCase{"//e/preceding::*[last()]", "a"},
    AxisCase{"//e/preceding::node()[2]", "#t"},
    AxisCase{"//f/preceding::*[position() < 3]", "d e"},
    AxisCase{"//f/preceding::text()", "#t"},
    AxisCase{"//a/@y/preceding::*", ""},              // an attribute's are its element's
    AxisCase{"//d/preceding::node()[1]", "c"},
    AxisCase{"//e/preceding::*[2]/following::*[1]", "c"},
    AxisCase{"(//e/preceding::*)[1]", "a"},           // a filter counts in document order
    AxisCase{"//e[preceding::b]", "e"},
    AxisCase{"/preceding::node()", ""}));

INSTANTIATE_TEST_SUITE_P(Following, OrderAxesTest, ::testing::Values(
    AxisCase{"//c/following::*", "d e f"},
    AxisCase{"//b/following::node()", "#t c d e f"},
    AxisCase{"//c/following::*[1]", "d"},
    AxisCase{"//a/*/following::*[1]", "c d"},
    AxisCase{"//r/following::*", ""},
    AxisCase{"//a/@x/following::*", "b c d e f"},     // the element's content follows its attributes
    AxisCase{"//a/@x/following::node()[2]", "#t"},
    AxisCase{"//a/@x/following::*[last()]", "f"},
    AxisCase{"(//b/following::*)[last()]", "f"},
    AxisCase{"/following::node()", ""}));

INSTANTIATE_TEST_SUITE_P(Ancestors, OrderAxesTest, ::testing::Values(
    AxisCase{"//e/ancestor::*", "r d"},
    AxisCase{"//e/ancestor::node()", "/ r d"},
    AxisCase{"//e/ancestor::*[1]", "d"},
    AxisCase{"//e/ancestor::node()[last()]", "/"},
    AxisCase{"//e/ancestor-or-self::*[1]", "e"},
    AxisCase{"//e/ancestor-or-self::*[2]", "d"},
    AxisCase{"//a/@x/ancestor::*[1]", "a"},
    AxisCase{"//a/@x/ancestor-or-self::node()[1]", "@x"},
    AxisCase{"//a/@x/..", "a"},
    AxisCase{"(//e/ancestor::*)[1]", "r"},
    AxisCase{"//*[not(*)]/ancestor::*[1]", "r a d"},
    AxisCase{"//text()/ancestor::*[2]", "r"}));

INSTANTIATE_TEST_SUITE_P(Siblings, OrderAxesTest, ::testing::Values(
    AxisCase{"//f/preceding-sibling::*", "a d"},
    AxisCase{"//f/preceding-sibling::*[1]", "d"},
    AxisCase{"//f/preceding-sibling::*[last()]", "a"},
    AxisCase{"//c/preceding-sibling::node()[1]", "#t"},
    AxisCase{"//c/preceding-sibling::node()[position() > 1]", "b"},
    AxisCase{"(//f/preceding-sibling::*)[1]", "a"},
    AxisCase{"//a/following-sibling::*", "d f"},
    AxisCase{"//a/following-sibling::*[1]", "d"},
    AxisCase{"//a/following-sibling::*[last()]", "f"},
    AxisCase{"//b/following-sibling::node()[1]", "#t"},
    AxisCase{"//a/@x/following-sibling::node()", ""},
    AxisCase{"//a/@y/preceding-sibling::node()", ""},
    // One step from several context nodes: each counts from its own.
    AxisCase{"//*[not(*)]/preceding-sibling::*[1]", "b d"}));

// Many context nodes whose shares overlap and go back to earlier nodes:
// the step's node-set is still every node once, in document order.
TEST(OrderAxesManyContexts, SharedAncestorsComeOnceInDocumentOrder) {
  constexpr int kBranches = 5000;
  std::string source = "<r>";
  for (int i = 0; i < kBranches; ++i) source += "<p><x/>t</p>";
  source += "</r>";
  const NodeTable table = shred(source.data(), source.size());
  NodeList expected{2};
  for (int i = 0; i < kBranches; ++i) expected.push_back(static_cast<NodeIndex>(3 + 3 * i));
  EXPECT_EQ(run_query(table, 1, "//x/ancestor::*"), expected);
  EXPECT_EQ(run_query(table, 1, "//x/ancestor-or-self::*[position() > 1]"), expected);
  EXPECT_EQ(run_query(table, 1, "(//text() | //x)/.."), NodeList(expected.begin() + 1, expected.end()));
  // The first branch has no p before it; each other, the one before.
  EXPECT_EQ(run_query(table, 1, "//text()/preceding::p[1]"), NodeList(expected.begin() + 1, expected.end() - 1));
}

}  // namespace
}  // namespace brindlex::xpath
