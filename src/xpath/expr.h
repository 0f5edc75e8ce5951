// The parsed form of a query: an expression tree whose location paths hold
// their steps, and each step its predicates.
#pragma once

#include <cstddef>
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

// Axes whose positions count from the context node backwards.
inline bool is_reverse_axis(Axis axis) {
  return axis == Axis::Ancestor || axis == Axis::AncestorOrSelf ||
         axis == Axis::PrecedingSibling || axis == Axis::Preceding;
}

enum class NodeTest : std::uint8_t {
  Name = 0,      // a name, or "prefix:*" with `name` holding "prefix:"
  Any = 1,       // "*"
  Text = 2,
  Comment = 3,
  Node = 4,
  ProcessingInstruction = 5,  // `name` holds the target when one is given
};

// What an expression yields, as far as the text tells: variables can hold
// anything until they are read.
enum class ValueType : std::uint8_t {
  NodeSet = 0,
  String = 1,
  Number = 2,
  Boolean = 3,
  Any = 4,
};

enum class ExprKind : std::uint8_t {
  Number = 0,
  String = 1,
  FunctionCall = 2,
  Binary = 3,
  Negate = 4,
  Variable = 5,
  Path = 6,    // a location path
  Filter = 7,  // a primary expression with predicates, perhaps followed by a path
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
  Union = 13,
};

inline bool is_comparison(BinaryOp op) { return op >= BinaryOp::Eq && op <= BinaryOp::Ge; }

struct XPathPredExpr;
struct LocationPath;
using ExprPtr = std::shared_ptr<XPathPredExpr>;

struct XPathPredExpr {
  ExprKind kind = ExprKind::Number;
  ValueType type = ValueType::Number;
  // The value of the expression depends on the context position or size
  // (a position() or last() call outside any inner predicate).
  bool uses_position = false;
  // Levels of the tree from here down, predicates of inner paths included.
  std::uint32_t height = 1;
  double number = 0.0;
  // String: the literal; Variable: the name; FunctionCall: the function name.
  std::string literal;
  // Binary: the two sides (a union: every branch); Negate: one; FunctionCall: the arguments;
  // Filter: the primary expression.
  std::vector<ExprPtr> operands;
  BinaryOp op = BinaryOp::Add;
  // Path: the location path; Filter: the steps after the filtered
  // expression ("(//a)[1]/b"), or null.
  std::shared_ptr<const LocationPath> path;
  // Filter: the predicates of the primary expression.
  std::vector<ExprPtr> predicates;

  XPathPredExpr() = default;
  XPathPredExpr(const XPathPredExpr&) = delete;
  XPathPredExpr& operator=(const XPathPredExpr&) = delete;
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
ExprPtr make_variable(std::string name);
ExprPtr make_function_call(std::string name, std::vector<ExprPtr> arguments, ValueType type);
ExprPtr make_binary(BinaryOp op, ExprPtr left, ExprPtr right);
// A Binary node with op Union over every branch of a union.
ExprPtr make_union(std::vector<ExprPtr> branches);
ExprPtr make_negate(ExprPtr operand);
ExprPtr make_path(LocationPath path);
ExprPtr make_filter(ExprPtr primary, std::vector<ExprPtr> predicates,
                    std::shared_ptr<const LocationPath> then);

// True for "descendant-or-self::node()" without predicates, the step "//"
// stands for.
bool is_plain_descendant_or_self(const XPathStep& step);

}  // namespace brindlex::xpath
