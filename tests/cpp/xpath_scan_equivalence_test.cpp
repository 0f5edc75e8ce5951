// Tables whose subtrees are contiguous index runs answer "//" steps with
// one forward scan; any other table is evaluated step by step. Both must
// give the same node-sets, from every context, on parsed documents and on
// hand-built tables.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/shred.h"
#include "table_builder.h"
#include "xpath/query.h"
#include "xpath_text.h"

namespace brindlex::xpath {
namespace {

// Positions are a main difference to cover: "//a[1]" numbers the a children of each parent
// separately, while "(//a)[2]" numbers the whole node-set once. On a reverse axis such as
// preceding, position 1 is the node nearest the context.
const char* const kQueries[] = {
    "//a", "//a[1]", "//a[last()]", "//*", "//text()", "//node()", "//a[b]", "/r//a", "//a//a",
    "//a/b", "//*[2]", "//b[@x='1']", "a//b", "//a[@y]/..", "//c[position() mod 2 = 0]", ".//a",
    "//a//*[1]", "//@x", "//@*[1]", "//@*[last()]", "//a/@*", "descendant::a", "//comment()",
    "//processing-instruction()", "//processing-instruction('t')", "//p:*", "//p:q[1]", "//b[.//a]",
    "//a/preceding::b", "//b/preceding::*[1]", "//@x/preceding::a[2]", "//a/following::b[1]",
    "//text()/following::*[last()]", "//@y/following::node()", "//c[preceding::a[@y]]",
    "//*[following::b][3]", "//text()/preceding::text()[2]", "//text()[1]", "//node()[last()]",
    "//a[@x][2]", "//*[self::a or self::b][2]", "(//a)[2]", "(.//b)[last()]", "//a[count(b) > 1]",
    "//b[1]/@x", "//*[. = 't']", "//a//b[1] | //c", "//node()[2][self::text()]",
    "//a/descendant-or-self::node()/b[1]", "//a/ancestor-or-self::*[2]",
};

// Runs each query twice on the same records and flips only contiguous_subtrees in between, so a
// difference comes from the way of evaluation. The table must arrive with the flag set. The return
// type is void because ASSERT macros return from the function they stand in.
void expect_same_node_sets(NodeTable& table) {
  // The document, its context node and records of every kind spread over
  // the table.
  std::vector<NodeIndex> contexts{1, document_context(table)};
  // Spreads eight contexts evenly: with count 18 they are 3, 5, 7 and so on to 17, and k = 8 lands
  // on count - 1. Small tables just repeat some contexts.
  for (std::uint64_t k = 1; k <= 8; ++k) contexts.push_back(static_cast<NodeIndex>(1 + (table.count - 2) * k / 8));
  const bool contiguous = table.contiguous_subtrees;
  // Forcing the flag on below is valid only for a table that already claims contiguous subtrees;
  // on another the scan could read runs that are not subtrees.
  ASSERT_TRUE(contiguous);
  for (const char* query : kQueries) {
    SCOPED_TRACE(query);
    for (NodeIndex context : contexts) {
      table.contiguous_subtrees = true;
      const NodeList scanned = run_query(table, context, query);
      table.contiguous_subtrees = false;
      const NodeList stepped = run_query(table, context, query);
      // The text form is compared first for a readable failure; the indices follow because two
      // different a elements both print as "a".
      ASSERT_EQ(testing::nodes_text(table, scanned), testing::nodes_text(table, stepped))
          << "from " << context;
      ASSERT_EQ(scanned, stepped) << "from " << context;
    }
  }
  table.contiguous_subtrees = contiguous;
}

// ---- parsed documents ------------------------------------------------------

std::string random_document(std::mt19937& rng, int elements) {
  const char* names[] = {"a", "b", "c", "p:q"};
  const char* open_names[] = {"a", "b"};
  std::string out = "<r>";
  // Names still to be closed, innermost last. r stays at the bottom until the end because a close
  // needs more than one open name, so everything generated lies inside one top-level element.
  std::vector<const char*> open{"r"};
  for (int i = 0; i < elements; ++i) {
    // Opening has two chances in six and closing one, so longer documents tend to nest deeper. A
    // close drawn while only r is open adds nothing.
    switch (rng() % 6) {
      case 0:
      case 1: {
        const char* name = open_names[rng() % 2];
        out += std::string("<") + name + (rng() % 2 ? " x='1'" : " x='2' y='3'") + ">";
        open.push_back(name);
        break;
      }
      case 2:
        if (open.size() > 1) {
          out += std::string("</") + open.back() + ">";
          open.pop_back();
        }
        break;
      case 3:
        out += std::string("<") + names[rng() % 4] + "/>";
        break;
      case 4:
        out += rng() % 2 ? "t" : " ";
        break;
      default:
        out += rng() % 2 ? "<!--c-->" : "<?t v?>";
    }
  }
  while (!open.empty()) {
    out += std::string("</") + open.back() + ">";
    open.pop_back();
  }
  return out;
}

TEST(ScanEquivalence, RandomParsedDocuments) {
  // mt19937 gives the same sequence for a given seed on every standard library, so a failing
  // document comes back on the next run.
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    const std::string source = random_document(rng, 5 + round * 3);
    SCOPED_TRACE(source);
    NodeTable table = shred(source.data(), source.size());
    expect_same_node_sets(table);
  }
}

// Past the parser's depth limit elements are flattened; left unclosed, the
// parser closes them.
TEST(ScanEquivalence, FlattenedNestingAndSeveralTopLevelNodes) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += i % 2 ? "<a x='1'>t" : "<b>";
  for (const std::string& source : {deep, std::string(" <a><b/>x</a> <a y='1'><a/></a> t <b><a>z</a></b>")}) {
    NodeTable table = shred(source.data(), source.size());
    expect_same_node_sets(table);
  }
}

// ---- hand-built tables -----------------------------------------------------

// A random tree appended in document order (each element, then its
// attributes, then its content), so its subtrees are contiguous, holding
// every kind of record: text, CDATA sections, comments and processing
// instructions.
class RandomTree {
 public:
  explicit RandomTree(unsigned seed) : rng_(seed) {
    const NodeIndex r = builder_.add_child(1, kElement, "r");
    fill(r, 0);
    builder_.add_child(1, kComment, nullptr, "after");
    // Set by hand, and true because fill finishes one child's whole subtree before it appends the
    // next sibling.
    builder_.table().contiguous_subtrees = true;
  }

  NodeTable& table() { return builder_.table(); }

 private:
  void fill(NodeIndex parent, int depth) {
    static const char* const kNames[] = {"a", "b", "c", "p:q"};
    static const char* const kTargets[] = {"t", "u"};
    // Elements can nest five levels below r, since a call at depth 5 makes no children.
    const int children = depth < 5 ? static_cast<int>(rng_() % 5) : 0;
    // count_ is shared by the whole recursion, and an element is counted only after its subtree,
    // so a tree can end slightly over 60. Attributes are not counted.
    for (int i = 0; i < children && count_ < 60; ++i, ++count_) {
      switch (rng_() % 7) {
        case 0:
        case 1:
        case 2: {
          const NodeIndex e = builder_.add_child(parent, kElement, kNames[rng_() % 4]);
          // Attributes go in before the content; appended after fill they would stand behind e's
          // descendants and break document order.
          if (rng_() % 2) builder_.add_attribute(e, "x", rng_() % 2 ? "1" : "2");
          if (rng_() % 3 == 0) builder_.add_attribute(e, "y", "3");
          fill(e, depth + 1);
          break;
        }
        case 3:
          builder_.add_child(parent, kText, nullptr, "t");
          break;
        case 4:
          builder_.add_child(parent, kCData, nullptr, "d");
          break;
        case 5:
          builder_.add_child(parent, kComment, nullptr, "c");
          break;
        default:
          builder_.add_child(parent, kProcessingInstruction, kTargets[rng_() % 2], "v");
      }
    }
  }

  std::mt19937 rng_;
  TableBuilder builder_;
  int count_ = 0;
};

TEST(ScanEquivalence, RandomHandBuiltTables) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    RandomTree tree(seed);
    expect_same_node_sets(tree.table());
  }
}

}  // namespace
}  // namespace brindlex::xpath
