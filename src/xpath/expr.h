// The parsed form of a query: location paths, steps and predicate
// expression trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brindlex::xpath {

enum class Axis : std::uint8_t {
  Child = 0,
  Descendant = 1,
  DescendantOrSelf = 2,
  Parent = 3,
  Self = 4,
  Attribute = 5,
  Ancestor = 6,
  AncestorOrSelf = 7,
  FollowingSibling = 8,
  PrecedingSibling = 9,
  Following = 10,
  Preceding = 11,
};

enum class NodeTest : std::uint8_t {
  Name = 0,
  Any = 1,
  Text = 2,
  Comment = 3,
  Node = 4,
};

enum class ExprKind : std::uint8_t {
  Number = 0,
  String = 1,
  FunctionCall = 2,
  Binary = 3,
  Negate = 4,
  AttributeRef = 6,
  Path = 11,
};

enum class BinaryOp : std::uint8_t {
  Add = 0,
  Sub = 1,
  Mul = 2,
  Div = 3,
  Mod = 4,
  Eq = 5,
  Ne = 6,
  Lt = 7,
  Le = 8,
  Gt = 9,
  Ge = 10,
  And = 11,
  Or = 12,
};

struct XPathPredExpr;
struct LocationPath;
using ExprPtr = std::shared_ptr<XPathPredExpr>;

struct XPathPredExpr {
  ExprKind kind = ExprKind::Number;
  double number = 0.0;
  std::string literal;
  std::string function_name;
  std::vector<ExprPtr> operands;
  BinaryOp op = BinaryOp::Add;
  std::string path_text;
  // The steps of a Path node as the parser read them; a node made from its
  // text alone leaves this empty and is parsed when evaluated.
  std::shared_ptr<const LocationPath> path;

  // Frees deep operand chains without recursing once per level.
  ~XPathPredExpr();
};

struct XPathStep {
  Axis axis = Axis::Child;
  NodeTest test = NodeTest::Name;
  std::string name;
  std::vector<ExprPtr> predicates;
};

struct LocationPath {
  bool absolute = false;
  std::vector<XPathStep> steps;
};

ExprPtr make_number(double value);
ExprPtr make_string(std::string literal);
ExprPtr make_function_call(std::string name, std::vector<ExprPtr> arguments);
ExprPtr make_binary(BinaryOp op, ExprPtr left, ExprPtr right);
ExprPtr make_path(std::string text);
ExprPtr make_negate(ExprPtr operand);
ExprPtr make_attribute_ref(std::string name);

}  // namespace brindlex::xpath
