/*
 * Builds the nodes of a parsed query's expression tree and takes them apart again. The functions
 * that combine nodes work bottom-up: they receive finished children and derive type, height and
 * uses_position from them without walking the subtree. Those children must be non-null, because
 * their fields are read at once. Ownership moves into the new node, so anything needed from an
 * argument is read before it is moved, or through the node afterwards. The destructor unwinds
 * operand chains with a worklist.
 */
#include "xpath/expr.h"

#include <utility>

namespace brindlex::xpath {

XPathPredExpr::~XPathPredExpr() {
  // This also ends the recursion: a node emptied by the loop below reaches its own destructor with
  // nothing left to unwind here.
  if (operands.empty()) return;
  // Operands owned by nobody else are emptied into a local worklist before
  // they are released, so a long operator chain is freed without recursing
  // once per level.
  std::vector<ExprPtr> pending = std::move(operands);
  operands.clear();
  while (!pending.empty()) {
    ExprPtr node = std::move(pending.back());
    pending.pop_back();
    // With a higher count somebody else still holds the node, so its children must stay in place
    // and only this reference is dropped.
    if (node && node.use_count() == 1) {
      for (ExprPtr& child : node->operands) pending.push_back(std::move(child));
      node->operands.clear();
    }
  }
}

namespace {

ExprPtr make_node(ExprKind kind, ValueType type) {
  ExprPtr node = std::make_shared<XPathPredExpr>();
  node->kind = kind;
  node->type = type;
  return node;
}

// One more than the tallest child, so 1 without children; heights 1 and 3 give 4.
std::uint32_t height_over(const std::vector<ExprPtr>& children) {
  std::uint32_t h = 0;
  for (const ExprPtr& e : children) h = e->height > h ? e->height : h;
  return h + 1;
}

// Each step counts as a level above its predicates. A path without predicates has height 2; in
// a[b=1] the predicate has height 3, its step 4 and the path 5.
std::uint32_t path_height(const LocationPath& path) {
  std::uint32_t h = 0;
  for (const XPathStep& step : path.steps) {
    const std::uint32_t s = height_over(step.predicates);
    h = s > h ? s : h;
  }
  return h + 1;
}

// One level is enough, since each operand's flag was settled when that operand was built.
bool any_uses_position(const std::vector<ExprPtr>& operands) {
  for (const ExprPtr& e : operands) {
    if (e->uses_position) return true;
  }
  return false;
}

}  // namespace

ExprPtr make_number(double value) {
  ExprPtr node = make_node(ExprKind::Number, ValueType::Number);
  node->number = value;
  return node;
}

ExprPtr make_string(std::string literal) {
  ExprPtr node = make_node(ExprKind::String, ValueType::String);
  node->literal = std::move(literal);
  return node;
}

ExprPtr make_variable(std::string name) {
  ExprPtr node = make_node(ExprKind::Variable, ValueType::Any);
  node->literal = std::move(name);
  return node;
}

ExprPtr make_function_call(std::string name, std::vector<ExprPtr> arguments, ValueType type) {
  ExprPtr node = make_node(ExprKind::FunctionCall, type);
  // Must run before the two moves below, which empty the name and the argument list it reads.
  node->uses_position = name == "position" || name == "last" || any_uses_position(arguments);
  node->literal = std::move(name);
  node->operands = std::move(arguments);
  node->height = height_over(node->operands);
  return node;
}

ExprPtr make_binary(BinaryOp op, ExprPtr left, ExprPtr right) {
  ValueType type = ValueType::Number;
  if (op == BinaryOp::Union) {
    type = ValueType::NodeSet;
  } else if (is_comparison(op) || op == BinaryOp::And || op == BinaryOp::Or) {
    type = ValueType::Boolean;
  }
  ExprPtr node = make_node(ExprKind::Binary, type);
  node->op = op;
  node->uses_position = left->uses_position || right->uses_position;
  node->operands.reserve(2);
  node->operands.push_back(std::move(left));
  node->operands.push_back(std::move(right));
  node->height = height_over(node->operands);
  return node;
}

ExprPtr make_union(std::vector<ExprPtr> branches) {
  ExprPtr node = make_node(ExprKind::Binary, ValueType::NodeSet);
  node->op = BinaryOp::Union;
  node->uses_position = any_uses_position(branches);
  node->operands = std::move(branches);
  node->height = height_over(node->operands);
  return node;
}

ExprPtr make_negate(ExprPtr operand) {
  ExprPtr node = make_node(ExprKind::Negate, ValueType::Number);
  node->uses_position = operand->uses_position;
  node->height = operand->height + 1;
  node->operands.push_back(std::move(operand));
  return node;
}

// uses_position stays false even when a predicate calls position(), because that call refers to
// the predicate's own context.
ExprPtr make_path(LocationPath path) {
  ExprPtr node = make_node(ExprKind::Path, ValueType::NodeSet);
  node->height = path_height(path);
  node->path = std::make_shared<const LocationPath>(std::move(path));
  return node;
}

ExprPtr make_filter(ExprPtr primary, std::vector<ExprPtr> predicates,
                    std::shared_ptr<const LocationPath> then) {
  ExprPtr node = make_node(ExprKind::Filter, ValueType::NodeSet);
  // The predicates have a context of their own; only the primary
  // expression reads the outer one.
  node->uses_position = primary->uses_position;
  node->operands.push_back(std::move(primary));
  node->predicates = std::move(predicates);
  node->path = std::move(then);
  std::uint32_t h = height_over(node->operands);
  const std::uint32_t p = height_over(node->predicates);
  h = p > h ? p : h;
  // The trailing path is compared as a sibling and adds no level. For (//a)[1]/b the primary gives
  // 3, the predicate 2 and the path 2, so the height is 3.
  if (node->path) {
    const std::uint32_t t = path_height(*node->path);
    h = t > h ? t : h;
  }
  node->height = h;
  return node;
}

bool is_plain_descendant_or_self(const XPathStep& step) {
  return step.axis == Axis::DescendantOrSelf && step.test == NodeTest::Node &&
         step.predicates.empty();
}

}  // namespace brindlex::xpath
