// Queries built to exhaust the stack or the number range: nesting must stop
// at the parser's bound with TooDeep, every query the parser accepts must
// evaluate on a thread with a 1 MiB stack, and numbers past the double
// range must read as XPath reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/shred.h"
#include "small_stack_thread.h"
#include "table_builder.h"
#include "xpath/query.h"
#include "xpath/query_check.h"
#include "xpath_text.h"

namespace brindlex::xpath {
namespace {

using test_support::run_on_small_stack;

constexpr int kHostileDepth = 100000;

std::string repeat(const std::string& unit, int count) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// A chain of `depth` nested "a" elements, the innermost holding "x", built
// in document order: deeper than the parser nests elements.
void build_chain(TableBuilder& builder, int depth) {
  NodeIndex parent = 1;
  for (int i = 0; i < depth; ++i) parent = builder.add_child(parent, kElement, "a");
  builder.add_child(parent, kText, nullptr, "x");
  builder.table().contiguous_subtrees = true;
}

// One way of nesting, `levels` deep.
struct Shape {
  const char* name;
  std::string (*build)(int levels);
};

const Shape kShapes[] = {
    {"parentheses", [](int n) { return repeat("(", n) + "//a" + repeat(")", n); }},
    {"predicates", [](int n) { return "//a" + repeat("[a", n) + repeat("]", n); }},
    {"calls", [](int n) { return "//a[" + repeat("boolean(", n) + "a" + repeat(")", n) + "]"; }},
    {"filters", [](int n) { return repeat("(", n) + "//a" + repeat(")[1]", n); }},
    {"signs", [](int n) { return "//a[" + repeat("-", n) + "1 != 0]"; }},
    {"negated groups", [](int n) { return "//a[" + repeat("-(", n) + "1" + repeat(")", n) + " != 0]"; }},
    {"arguments", [](int n) { return "//a[" + repeat("concat('x', ", n) + "a" + repeat(")", n) + "]"; }},
    {"mixed", [](int n) { return "//a" + repeat("[not(-(a", n) + repeat("))]", n); }},
    {"sums", [](int n) { return "//a[" + repeat("0 + ", n) + "1]"; }},
    {"conditions", [](int n) { return "//a[" + repeat("a and ", n) + "a]"; }},
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class NestingBoundTest : public ::testing::TestWithParam<Shape> {
 protected:
  // The deepest nesting of the shape the parser accepts.
  static int deepest_accepted(const Shape& shape) {
    int levels = 0;
    while (check_query(shape.build(levels + 1)).kind == IssueKind::None) {
      ++levels;
      if (levels > static_cast<int>(kMaxExprHeight)) break;
    }
    return levels;
  }
};

// Every shape is cut off by a bound, and the deepest query accepted
// evaluates, on a small stack, to what the same query means; one level
// more is refused as too deep, at a byte of the query.
TEST_P(NestingBoundTest, DeepestAcceptedEvaluatesAndOneMoreIsTooDeep) {
  const Shape& shape = GetParam();
  const int levels = deepest_accepted(shape);
  ASSERT_GT(levels, 10);
  ASSERT_LE(levels, static_cast<int>(kMaxExprHeight));
  const std::string refused = shape.build(levels + 1);
  const QueryProblem problem = check_query(refused);
  EXPECT_EQ(problem.kind, IssueKind::TooDeep);
  EXPECT_LT(problem.position, refused.size());

  // Deeper than the nesting, so that every level of the predicates shape
  // has elements to keep.
  const std::size_t chain = static_cast<std::size_t>(levels) + 50;
  TableBuilder builder;
  build_chain(builder, static_cast<int>(chain));
  const NodeTable& table = builder.table();
  NodeList deep, shallow;
  run_on_small_stack([&] {
    deep = run_query(table, document_context(table), shape.build(levels));
    shallow = run_query(table, document_context(table), shape.build(1));
  });
  // The predicates shape keeps the elements with `levels` more below them;
  // every other shape selects what its one-level form selects.
  if (std::string(shape.name) == "predicates") {
    EXPECT_EQ(deep.size(), chain - static_cast<std::size_t>(levels));
    EXPECT_EQ(shallow.size(), chain - 1);
  } else {
    EXPECT_EQ(deep, shallow);
    EXPECT_FALSE(deep.empty());
  }
}

// A hundred thousand levels, and the same left unclosed: refused without
// exhausting a small stack.
TEST_P(NestingBoundTest, HundredThousandLevelsOnSmallStack) {
  const std::string closed = GetParam().build(kHostileDepth);
  QueryProblem problem;
  run_on_small_stack([&] { problem = check_query(closed); });
  EXPECT_EQ(problem.kind, IssueKind::TooDeep);

  const std::string open = closed.substr(0, closed.size() / 2);
  run_on_small_stack([&] { problem = check_query(open); });
  EXPECT_NE(problem.kind, IssueKind::None);
  EXPECT_LE(problem.position, open.size());
}

INSTANTIATE_TEST_SUITE_P(Shapes, NestingBoundTest, ::testing::ValuesIn(kShapes));

// Long paths loop rather than recurse: a hundred thousand steps parse and
// evaluate, on a small stack, over a document deeper than the parser makes.
TEST(HostileQueryTest, HundredThousandStepsOverAHundredThousandLevels) {
  TableBuilder builder;
  build_chain(builder, kHostileDepth);
  builder.table().contiguous_subtrees = false;  // the walks that follow links
  const NodeTable& table = builder.table();

  const std::string down = "/a" + repeat("/a", kHostileDepth - 1) + "/text()";
  const std::string up = "//text()" + repeat("/..", kHostileDepth + 1) + "/self::node()";
  NodeList bottom, top, ancestors, everything;
  std::string text;
  run_on_small_stack([&] {
    bottom = run_query(table, 1, down);
    top = run_query(table, 1, up);
    ancestors = run_query(table, 1, "//text()/ancestor::a[last()] | (//a)[last()]/preceding::node()");
    everything = run_query(table, 1, "//node()");
    QueryContext ctx(table);
    const ParsedQuery parsed = parse_query("string(/)");
    text = to_string(evaluate_query(ctx, *parsed.root, 1), table);
  });
  EXPECT_EQ(testing::nodes_text(table, bottom), "#x");
  EXPECT_EQ(top, NodeList{1});
  EXPECT_EQ(ancestors, NodeList{2});
  EXPECT_EQ(everything.size(), static_cast<std::size_t>(kHostileDepth) + 1);
  EXPECT_EQ(text, "x");
}

// A union holds its branches side by side: however many there are, it is
// no deeper than its deepest branch, and it evaluates on a small stack.
TEST(HostileQueryTest, HundredThousandBranchUnionOnSmallStack) {
  const std::string source = "<r><a/><b/><a/></r>";
  const NodeTable table = shred(source.data(), source.size());
  const std::string query = "a" + repeat(" | b | a", kHostileDepth);
  NodeList found;
  run_on_small_stack([&] { found = run_query(table, document_context(table), query); });
  EXPECT_EQ(testing::nodes_text(table, found), "a b a");
  const ParsedQuery many = parse_query(query), two = parse_query("a | b");
  ASSERT_NE(many.root, nullptr);
  ASSERT_NE(two.root, nullptr);
  EXPECT_EQ(many.root->height, two.root->height);
  EXPECT_EQ(many.root->operands.size(), 2u * kHostileDepth + 1);
}

// Numbers past the range of a double: a literal of 400 digits is infinite,
// one whose first digit is 400 places after the point is zero; no position
// that large selects a node, and none wraps around to a small one.
TEST(HostileQueryTest, NumbersPastTheDoubleRange) {
  const std::string huge = repeat("9", 400);
  const std::string tiny = "0." + repeat("0", 400) + "1";
  const std::string source = "<r><a/><a/><a/></r>";
  const NodeTable table = shred(source.data(), source.size());
  const struct {
    std::string query;
    const char* value;
  } cases[] = {
      {"string(" + huge + ")", "Infinity"},
      {"string(-" + huge + ")", "-Infinity"},
      {"string(" + huge + " - " + huge + ")", "NaN"},
      {"string(" + huge + "." + huge + ")", "Infinity"},
      {"string(" + tiny + ")", "0"},
      {"string(1 div " + tiny + ")", "Infinity"},
      {"string(number('" + huge + "'))", "Infinity"},
      {"string(number('-" + huge + "'))", "-Infinity"},
      {"string(number('" + tiny + "'))", "0"},
      {"string(round(" + huge + "))", "Infinity"},
      {"count(//a[" + huge + "])", "0"},
      {"count(//a[4294967297])", "0"},
      {"count(//a[4294967296 + 2])", "0"},
      {"count(//a[18446744073709551617])", "0"},
      {"count(//a[position() < " + huge + "])", "3"},
      {"count(//a[last() - 4294967296])", "0"},
      {"substring('abc', 2, " + huge + ")", "bc"},
      {"substring('abc', -" + huge + ", " + huge + ")", ""},  // -Infinity + Infinity is NaN
      {"substring('abc', -" + huge + ")", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 60));
    const ParsedQuery parsed = parse_query(c.query);
    ASSERT_NE(parsed.root, nullptr) << describe(parsed.problem.kind);
    QueryContext ctx(table);
    EXPECT_EQ(to_string(evaluate_query(ctx, *parsed.root, document_context(table)), table), c.value);
  }
}

}  // namespace
}  // namespace brindlex::xpath
