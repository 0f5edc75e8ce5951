#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "small_stack_thread.h"
#include "xpath/expr.h"
#include "xpath/expr_print.h"

namespace brindlex::xpath {
namespace {

TEST(ExprFactoriesTest, FreshNodeIsNumberZeroWithEmptyFields) {
  XPathPredExpr node;
  EXPECT_EQ(node.kind, ExprKind::Number);
  EXPECT_EQ(node.number, 0.0);
  EXPECT_TRUE(node.literal.empty());
  EXPECT_TRUE(node.function_name.empty());
  EXPECT_TRUE(node.path_text.empty());
  EXPECT_TRUE(node.operands.empty());
  EXPECT_EQ(static_cast<int>(node.op), 0);
}

TEST(ExprFactoriesTest, EachFactorySetsOnlyItsKindsFields) {
  ExprPtr number = make_number(2.5);
  EXPECT_EQ(number->kind, ExprKind::Number);
  EXPECT_EQ(number->number, 2.5);

  ExprPtr string = make_string("abc");
  EXPECT_EQ(string->kind, ExprKind::String);
  EXPECT_EQ(string->literal, "abc");
  EXPECT_EQ(string->number, 0.0);

  ExprPtr path = make_path("a/b");
  EXPECT_EQ(path->kind, ExprKind::Path);
  EXPECT_EQ(path->path_text, "a/b");
  EXPECT_TRUE(path->literal.empty());

  ExprPtr attr = make_attribute_ref("id");
  EXPECT_EQ(attr->kind, ExprKind::AttributeRef);
  EXPECT_EQ(attr->literal, "id");
  EXPECT_TRUE(attr->path_text.empty());

  ExprPtr negate = make_negate(make_number(1));
  EXPECT_EQ(negate->kind, ExprKind::Negate);
  ASSERT_EQ(negate->operands.size(), 1u);
  EXPECT_EQ(negate->operands[0]->number, 1.0);

  ExprPtr call = make_function_call("concat", {make_string("a"), make_string("b")});
  EXPECT_EQ(call->kind, ExprKind::FunctionCall);
  EXPECT_EQ(call->function_name, "concat");
  ASSERT_EQ(call->operands.size(), 2u);
  EXPECT_EQ(call->operands[0]->literal, "a");
  EXPECT_EQ(call->operands[1]->literal, "b");
  EXPECT_TRUE(call->literal.empty());
}

TEST(ExprFactoriesTest, BinaryKeepsLeftOperandFirst) {
  ExprPtr left = make_number(1);
  ExprPtr right = make_number(2);
  ExprPtr sum = make_binary(BinaryOp::Sub, left, right);
  EXPECT_EQ(sum->kind, ExprKind::Binary);
  EXPECT_EQ(sum->op, BinaryOp::Sub);
  ASSERT_EQ(sum->operands.size(), 2u);
  EXPECT_EQ(sum->operands[0], left);
  EXPECT_EQ(sum->operands[1], right);
}

// Deep chains must be freed without one stack frame per level, even on a
// thread with a small stack.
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
    tree = make_function_call("f", {make_number(i), std::move(tree), make_string("x")});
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
  EXPECT_EQ(to_sexpr(*second), "(Neg (Mul (Num 2) (Neg (Num 3))))");
  std::weak_ptr<XPathPredExpr> watch = shared;
  shared.reset();
  second.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ExprPrintTest, FormatsEveryKind) {
  struct Case {
    ExprPtr tree;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {make_number(0.1), "(Num 0.1)"},
      {make_number(12.5), "(Num 12.5)"},
      {make_number(1e300), "(Num 1e+300)"},
      {make_string("say \"hi\" \\ ok"), R"((Str "say \"hi\" \\ ok"))"},
      {make_string(""), R"((Str ""))"},
      {make_attribute_ref("*"), "(Attr *)"},
      {make_attribute_ref(""), "(Attr)"},
      {make_path("a[@x=\"1\"]"), R"((Path "a[@x=\"1\"]"))"},
      {make_function_call("last", {}), "(Call last)"},
      {make_binary(BinaryOp::Ge, make_path("a"), make_negate(make_number(1))),
       R"((Ge (Path "a") (Neg (Num 1))))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(to_sexpr(*c.tree), c.expected);
  }
}

TEST(ExprPrintTest, PrintsVeryDeepTreeOnSmallStack) {
  constexpr int kDepth = 100000;
  ExprPtr tree = make_number(7);
  std::string expected;
  for (int i = 0; i < kDepth; ++i) {
    tree = make_negate(std::move(tree));
    expected += "(Neg ";
  }
  expected += "(Num 7)" + std::string(kDepth, ')');
  std::string printed;
  test_support::run_on_small_stack([&] { printed = to_sexpr(*tree); });
  EXPECT_EQ(printed, expected);
  test_support::run_on_small_stack([&tree] { tree.reset(); });
}

}  // namespace
}  // namespace brindlex::xpath
