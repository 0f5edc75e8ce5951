// Queries built to exhaust the stack: deep nesting must stop at the
// parser's bound, and deep trees must be freed without recursion, also on a
// thread with a 1 MiB stack.
#include <gtest/gtest.h>

#include <string>

#include "small_stack_thread.h"
#include "xpath/expr_parser.h"
#include "xpath/expr_print.h"
#include "xpath/path_parser.h"

namespace brindlex::xpath {
namespace {

using test_support::run_on_small_stack;

constexpr int kHostileDepth = 100000;

std::string repeat(const std::string& unit, int count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

struct Parsed {
  std::string tree;
  std::uint64_t pos = 0;
};

Parsed parse_expression(const std::string& text) {
  ExprCursor cur{text.data(), text.size(), 0};
  ExprPtr tree = cur.parse_or();
  return {to_sexpr(*tree), cur.pos};
}

TEST(HostileQueryTest, NestingUpToTheBoundParsesNormally) {
  const int n = static_cast<int>(kMaxExprNesting);
  const std::string text = repeat("(", n) + "1" + repeat(")", n) + " + 2";
  Parsed parsed = parse_expression(text);
  EXPECT_EQ(parsed.tree, "(Add (Num 1) (Num 2))");
  EXPECT_EQ(parsed.pos, text.size());

  std::string expected_calls = repeat("(Call f ", n - 1) + "(Call f (Num 1)" + repeat(")", n);
  const std::string calls = repeat("f(", n) + "1" + repeat(")", n);
  parsed = parse_expression(calls);
  EXPECT_EQ(parsed.tree, expected_calls);
  EXPECT_EQ(parsed.pos, calls.size());
}

TEST(HostileQueryTest, OneLevelPastTheBoundIsLeftUnread) {
  const int n = static_cast<int>(kMaxExprNesting) + 1;
  const std::string text = repeat("(", n) + "1" + repeat(")", n);
  Parsed parsed = parse_expression(text);
  EXPECT_EQ(parsed.tree, R"((Str ""))");
  EXPECT_EQ(parsed.pos, kMaxExprNesting);  // stops on the innermost "("

  const std::string calls = repeat("f(", n) + "1" + repeat(")", n);
  parsed = parse_expression(calls);
  EXPECT_EQ(parsed.tree, repeat("(Call f ", n - 1) + R"((Str ""))" + repeat(")", n - 1));
  EXPECT_EQ(parsed.pos, 2 * kMaxExprNesting);  // the name of the deepest call is not read
}

TEST(HostileQueryTest, HundredThousandParenthesesOnSmallStack) {
  const std::string text = repeat("(", kHostileDepth) + "1" + repeat(")", kHostileDepth);
  Parsed parsed;
  run_on_small_stack([&] { parsed = parse_expression(text); });
  EXPECT_EQ(parsed.tree, R"((Str ""))");
  EXPECT_EQ(parsed.pos, kMaxExprNesting);
}

TEST(HostileQueryTest, HundredThousandNegatedGroupsOnSmallStack) {
  const std::string text = repeat("-(", kHostileDepth) + "1";
  Parsed parsed;
  run_on_small_stack([&] { parsed = parse_expression(text); });
  const int n = static_cast<int>(kMaxExprNesting);
  EXPECT_EQ(parsed.tree, repeat("(Neg ", n + 1) + R"((Str ""))" + repeat(")", n + 1));
  EXPECT_EQ(parsed.pos, 2 * kMaxExprNesting + 1);
}

TEST(HostileQueryTest, HundredThousandCallsInPredicateOnSmallStack) {
  const std::string query = "a[" + repeat("f(", kHostileDepth) + "]";
  std::string printed;
  run_on_small_stack([&] { printed = to_string(parse_location_path(query)); });
  const int n = static_cast<int>(kMaxExprNesting);
  EXPECT_EQ(printed, "child::a[" + repeat("(Call f ", n) + R"((Str ""))" + repeat(")", n) + "]");
}

// Nested predicates are kept as path text at parse time: they cost no
// recursion here, however deep.
TEST(HostileQueryTest, HundredThousandNestedBracketsOnSmallStack) {
  const std::string inner = repeat("a[", kHostileDepth) + "1" + repeat("]", kHostileDepth);
  const std::string query = "/x[" + inner + "]/y";
  LocationPath path;
  run_on_small_stack([&] { path = parse_location_path(query); });
  ASSERT_EQ(path.steps.size(), 2u);
  ASSERT_EQ(path.steps[0].predicates.size(), 1u);
  const XPathPredExpr& predicate = *path.steps[0].predicates[0];
  EXPECT_EQ(predicate.kind, ExprKind::Path);
  EXPECT_EQ(predicate.path_text, inner);
  EXPECT_EQ(path.steps[1].name, "y");

  const std::string unclosed = "a" + repeat("[", kHostileDepth);
  run_on_small_stack([&] { path = parse_location_path(unclosed); });
  ASSERT_EQ(path.steps.size(), 1u);
  ASSERT_EQ(path.steps[0].predicates.size(), 1u);
  EXPECT_EQ(to_sexpr(*path.steps[0].predicates[0]), R"((Str ""))");
}

// Paths inside predicates are parsed with their own predicates, each one
// more level: past the bound the innermost operand is the empty string.
TEST(HostileQueryTest, NestedPredicatePathsStopAtTheBoundOnSmallStack) {
  const std::string query = "a" + repeat("[a", kHostileDepth) + repeat("]", kHostileDepth);
  LocationPath path;
  run_on_small_stack([&] { path = parse_location_path(query); });
  std::uint32_t levels = 0;
  ASSERT_EQ(path.steps.size(), 1u);
  const XPathPredExpr* operand = path.steps[0].predicates.at(0).get();
  while (operand->kind == ExprKind::Path) {
    ++levels;
    ASSERT_NE(operand->path, nullptr);
    ASSERT_EQ(operand->path->steps.size(), 1u);
    operand = operand->path->steps[0].predicates.at(0).get();
  }
  EXPECT_EQ(levels, kMaxExprNesting);
  EXPECT_EQ(to_sexpr(*operand), R"((Str ""))");
  run_on_small_stack([&] { path = LocationPath(); });
}

// Operator chains are loops, not recursion, so they may build trees far
// deeper than the nesting bound; those must still be freed safely.
TEST(HostileQueryTest, LongOperatorChainBuildsDeepTreeFreedOnSmallStack) {
  const std::string text = "1" + repeat(" + 1", kHostileDepth);
  LocationPath path;
  run_on_small_stack([&] { path = parse_location_path("a[" + text + "]"); });
  ASSERT_EQ(path.steps.size(), 1u);
  ASSERT_EQ(path.steps[0].predicates.size(), 1u);
  int depth = 0;
  for (const XPathPredExpr* node = path.steps[0].predicates[0].get(); !node->operands.empty();
       node = node->operands[0].get()) {
    ASSERT_EQ(node->op, BinaryOp::Add);
    ++depth;
  }
  EXPECT_EQ(depth, kHostileDepth);
  run_on_small_stack([&] { path = LocationPath(); });
  EXPECT_TRUE(path.steps.empty());
}

}  // namespace
}  // namespace brindlex::xpath
