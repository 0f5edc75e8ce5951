// The following and preceding axes: document order, positions counted from
// the nearest node, attributes standing at their element's place.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "document/shred.h"
#include "table_builder.h"
#include "xpath/query.h"

namespace brindlex::xpath {
namespace {

// Each result as its name, "@name" for attributes, "#text" for text.
std::string describe(const NodeTable& t, const NodeList& nodes) {
  std::string out;
  for (NodeIndex n : nodes) {
    if (!out.empty()) out += ' ';
    if (t[n].kind == kText) {
      out += "#" + node_value(t, n).to_string();
    } else {
      if (t[n].kind == kAttribute) out += '@';
      out += node_name(t[n]).to_string();
    }
  }
  return out;
}

struct AxisCase {
  const char* query;
  const char* expected;
};

TEST(OrderAxesTest, FollowingAndPrecedingOnAParsedDocument) {
  const std::string source = "<r><a x='1' y='2'><b/>t<c/></a><d><e/></d><f/></r>";
  NodeTable t = shred(source.data(), source.size());
  const std::vector<AxisCase> cases = {
      {"//c/following::*", "d e f"},
      {"//b/following::node()", "#t c d e f"},
      {"//b/following::text()", "#t"},
      {"//c/following::*[1]", "d"},
      {"//a/*/following::*[1]", "c d"},
      {"//r/following::*", ""},
      {"//a/@x/following::*", "b c d e f"},  // the element's content comes after its attributes
      {"//a/@x/following::node()[2]", "#t"},
      {"//e/preceding::*", "a b c"},  // ancestors excluded, document order
      {"//e/preceding::*[1]", "c"},   // position 1 is the nearest
      {"//e/preceding::*[last()]", "a"},
      {"//e/preceding::node()[2]", "#t"},
      {"//f/preceding::*[position() < 3]", "d e"},
      {"//f/preceding::text()", "#t"},
      {"//a/@y/preceding::*", ""},
      {"//e/preceding::*[2]/following::*[1]", "c"},
      {"/following::node()", ""},
      {"/preceding::node()", ""},
      {"//e[preceding::b]", "e"},
      {"//*[following::e][preceding::c]", ""},
      {"//*[following::e]", "a b c"},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(describe(t, run_query(t, {t.root_index}, c.query)), c.expected);
  }
}

// A table whose attribute record does not follow its element directly.
TEST(OrderAxesTest, AttributesOfAHandBuiltTableFindTheirElement) {
  TableBuilder builder;
  NodeIndex r = builder.add_child(1, kElement, "r");
  NodeIndex a = builder.add_child(r, kElement, "a");
  builder.add_child(a, kElement, "b");
  builder.add_attribute(a, "x", "1");
  builder.add_child(r, kElement, "c");
  const NodeTable& t = builder.table();
  EXPECT_EQ(describe(t, run_query(t, {r}, "a/@x/following::*")), "b c");
  EXPECT_EQ(describe(t, run_query(t, {r}, "c/preceding::*")), "a b");
  EXPECT_EQ(describe(t, run_query(t, {r}, "a/@x/preceding::*")), "");
}

}  // namespace
}  // namespace brindlex::xpath
