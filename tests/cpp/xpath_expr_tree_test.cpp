// The expression tree: what the factories record about each node (static
// type, dependence on the context position, height) and how trees are
// freed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "small_stack_thread.h"
#include "xpath/parser.h"
#include "xpath_text.h"

namespace brindlex::xpath {
namespace {

struct TypeCase {
  const char* query;
  ValueType type;
  bool uses_position;
};

TEST(ExprTypeTest, StaticTypesAndPositionUse) {
  const TypeCase cases[] = {
      {"1", ValueType::Number, false},
      {"'a'", ValueType::String, false},
      {"$v", ValueType::Any, false},
      {"-'1'", ValueType::Number, false},
      {"'1' + '2'", ValueType::Number, false},
      {"1 = 1", ValueType::Boolean, false},
      {"1 and 'x'", ValueType::Boolean, false},
      {"a", ValueType::NodeSet, false},
      {"a | b", ValueType::NodeSet, false},
      {"(a)[1]", ValueType::NodeSet, false},
      {"id('x')", ValueType::NodeSet, false},
      {"concat('a', 'b')", ValueType::String, false},
      {"count(a)", ValueType::Number, false},
      {"contains('a', 'b')", ValueType::Boolean, false},
      {"position()", ValueType::Number, true},
      {"last() - 1", ValueType::Number, true},
      {"string(position())", ValueType::String, true},
      {"not(position() = 1) or 1", ValueType::Boolean, true},
      // Inner predicates have a context of their own.
      {"a[position() = 1]", ValueType::NodeSet, false},
      {"count(a[last()])", ValueType::Number, false},
      {"(a)[position() < 3]", ValueType::NodeSet, false},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.query);
    const ParsedQuery parsed = parse_query(c.query);
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_EQ(parsed.root->type, c.type);
    EXPECT_EQ(parsed.root->uses_position, c.uses_position);
  }
}

// The height counts the levels of the whole tree, predicates of paths and
// filters and the steps after a filter included, so that the parser's
// bound covers every way of nesting.
TEST(ExprTypeTest, HeightGrowsWithEveryKindOfNesting) {
  const struct {
    const char* deeper;
    const char* shallower;
  } cases[] = {
      {"1 + 2 + 3", "1 + 2"},
      {"-(-1)", "-1"},
      {"a[1]", "a"},
      {"a/b[1 + 2]", "a/b[1]"},
      {"a[b[c[1]]]", "a[b[1]]"},
      {"concat('a', 1 + 2)", "concat('a', 1)"},
      {"(a)[b[1]]", "(a)[b]"},
      {"(a)/b[c[1]]", "(a)/b[c]"},
      {"a | b[c[1]]", "a | b[c]"},
      {"(1 + 1 = 2) and 1", "1 = 2 and 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deeper);
    const ParsedQuery deeper = parse_query(c.deeper), shallower = parse_query(c.shallower);
    ASSERT_NE(deeper.root, nullptr);
    ASSERT_NE(shallower.root, nullptr);
    EXPECT_GT(deeper.root->height, shallower.root->height);
  }
}

TEST(ExprFactoriesTest, BinaryKeepsLeftOperandFirst) {
  ExprPtr left = make_number(1);
  ExprPtr right = make_string("2");
  ExprPtr diff = make_binary(BinaryOp::Sub, left, right);
  EXPECT_EQ(diff->kind, ExprKind::Binary);
  EXPECT_EQ(diff->op, BinaryOp::Sub);
  EXPECT_EQ(diff->type, ValueType::Number);
  ASSERT_EQ(diff->operands.size(), 2u);
  EXPECT_EQ(diff->operands[0], left);
  EXPECT_EQ(diff->operands[1], right);
}

// Trees far deeper than the parser allows (built by hand) are freed without
// one stack frame per level, even on a thread with a small stack.
TEST(ExprDestructionTest, DeepChainsAreFreedOnSmallStack) {
  constexpr int kDepth = 100000;
  std::vector<std::weak_ptr<XPathPredExpr>> watched;
  watched.reserve(2 * kDepth + 1);
  ExprPtr tree = make_number(1);
  watched.push_back(tree);
  for (int i = 0; i < kDepth; ++i) {
    tree = (i % 2 == 0) ? make_negate(std::move(tree))
                        : make_binary(BinaryOp::Add, std::move(tree), make_number(i));
    watched.push_back(tree);
    if (i % 2 == 1) watched.push_back(tree->operands[1]);
  }
  test_support::run_on_small_stack([&tree] { tree.reset(); });
  for (const auto& node : watched) ASSERT_TRUE(node.expired());
}

TEST(ExprDestructionTest, WideArgumentListsAndDeepCallsAreFreed) {
  ExprPtr tree = make_string("leaf");
  std::weak_ptr<XPathPredExpr> leaf = tree;
  for (int i = 0; i < 50000; ++i) {
    tree = make_function_call("concat", {make_number(i), std::move(tree), make_string("x")},
                              ValueType::String);
  }
  test_support::run_on_small_stack([&tree] { tree.reset(); });
  EXPECT_TRUE(leaf.expired());
}

// A subtree still held elsewhere must survive, complete, when one of its
// owners is destroyed.
TEST(ExprDestructionTest, SharedSubtreeKeepsItsOperands) {
  ExprPtr shared = make_binary(BinaryOp::Mul, make_number(2), make_negate(make_number(3)));
  ExprPtr first = make_binary(BinaryOp::Add, shared, make_number(1));
  ExprPtr second = make_negate(shared);
  first.reset();
  EXPECT_EQ(testing::tree_text(*second), "(Neg (Mul (Num 2) (Neg (Num 3))))");
  std::weak_ptr<XPathPredExpr> watch = shared;
  shared.reset();
  second.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace brindlex::xpath
