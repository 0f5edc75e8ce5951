// A write cut in two must give, joined, exactly the text of the uncut write,
// wherever the cut falls and in every layout; find_write_cut must pick a cut
// that shares the work.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "document/shred.h"
#include "serialize/write_cut.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"
#include "random_document.h"
#include "table_builder.h"

namespace brindlex {
namespace {

std::string whole(const XmlWriter& writer, const NodeTable& table, NodeIndex start) {
  OutputText out;
  writer.write_node(table, start, out, 0);
  return out.to_string();
}

std::string joined(const XmlWriter& writer, const NodeTable& table, NodeIndex start,
                   const WriteCut& cut) {
  OutputText head, tail;
  writer.write_before_cut(table, start, cut, head);
  writer.write_from_cut(table, cut, tail);
  return head.to_string() + tail.to_string();
}

// The cut in front of `at` in a write that starts at `start`.
WriteCut cut_before(const NodeTable& table, NodeIndex start, NodeIndex at) {
  WriteCut cut;
  cut.at = at;
  for (NodeIndex p = find_parent(table, at); p != 0; p = find_parent(table, p)) {
    cut.open.push_back(p);
    if (p == start) break;
  }
  std::reverse(cut.open.begin(), cut.open.end());
  return cut;
}

struct Layout {
  const char* name;
  bool pretty;
  bool reformat;
};

WriteOptions options_of(const Layout& layout) {
  WriteOptions options = element_write_options(layout.pretty);
  options.reformat = layout.reformat;
  return options;
}

class WriteCutTest : public ::testing::TestWithParam<Layout> {
 protected:
  XmlWriter writer_{options_of(GetParam())};
};

TEST_P(WriteCutTest, EveryCutJoinsToTheWholeWrite) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string source = testing::random_document(rng, 10 + round * 4);
    NodeTable table = shred(source.data(), source.size());
    for (NodeIndex start = 1; start < table.count; ++start) {
      if (table[start].kind != kElement) continue;
      const std::string expected = whole(writer_, table, start);
      for (NodeIndex at = start + 1; at < subtree_end(table, start); ++at) {
        if (table[at].kind == kAttribute) continue;
        SCOPED_TRACE(source + " start " + std::to_string(start) + " at " + std::to_string(at));
        ASSERT_EQ(joined(writer_, table, start, cut_before(table, start, at)), expected);
      }
    }
  }
}

// Large documents of two shapes: random nesting, and a chain 200 levels
// deep that ends in a long list of children.
std::vector<std::string> large_documents() {
  std::mt19937 rng(11);
  std::string chain;
  for (int i = 0; i < 200; ++i) chain += "<c>";
  for (int i = 0; i < 20000; ++i) chain += "<x/>";
  for (int i = 0; i < 200; ++i) chain += "</c>";
  return {testing::random_document(rng, 20000), chain};
}

TEST_P(WriteCutTest, FoundCutSharesALargeWrite) {
  for (const std::string& source : large_documents()) {
    SCOPED_TRACE(source.substr(0, 40));
    NodeTable table = shred(source.data(), source.size());
    WriteCut cut = find_write_cut(table, table.root_index);
    ASSERT_NE(cut.at, 0u);
    ASSERT_FALSE(cut.open.empty());
    EXPECT_EQ(cut.open.front(), table.root_index);

    OutputText head, tail;
    writer_.write_before_cut(table, table.root_index, cut, head);
    writer_.write_from_cut(table, cut, tail);
    EXPECT_EQ(head.to_string() + tail.to_string(), whole(writer_, table, table.root_index));
    // Each half holds a fair share of the output.
    EXPECT_GT(head.size() * 4, tail.size());
    EXPECT_GT(tail.size() * 4, head.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WriteCutTest,
                         ::testing::Values(Layout{"compact", false, false},
                                           Layout{"pretty", true, false},
                                           Layout{"reformatted_compact", false, true},
                                           Layout{"reformatted_pretty", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindWriteCut, NoCutWhereNothingCanBeShared) {
  std::string source = "<r><a/>text<b><c/></b></r>";
  NodeTable table = shred(source.data(), source.size());
  // A leaf has nothing to share.
  NodeIndex leaf = table[table.root_index].first_child;
  EXPECT_EQ(find_write_cut(table, leaf).at, 0u);
  EXPECT_EQ(find_write_cut(table, 0).at, 0u);

  // Hand-built tables promise no contiguous subtrees.
  TableBuilder builder;
  NodeIndex root = builder.add_child(1, kElement, "r");
  builder.add_child(root, kElement, "a");
  builder.add_child(root, kElement, "b");
  EXPECT_EQ(find_write_cut(builder.table(), root).at, 0u);
}

}  // namespace
}  // namespace brindlex
