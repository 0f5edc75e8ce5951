#include "xpath/expr.h"

#include <utility>

namespace brindlex::xpath {

XPathPredExpr::~XPathPredExpr() {
  if (operands.empty()) return;
  // Operands owned by nobody else are emptied into a local worklist before
  // they are released, so each release frees one node and never recurses:
  // a left-leaning chain such as 1+1+...+1 can be hundreds of thousands deep.
  std::vector<ExprPtr> pending = std::move(operands);
  operands.clear();
  while (!pending.empty()) {
    ExprPtr node = std::move(pending.back());
    pending.pop_back();
    if (node && node.use_count() == 1) {
      for (ExprPtr& child : node->operands) pending.push_back(std::move(child));
      node->operands.clear();
    }
    // `node` goes out of scope here; its operand list is empty (or another
    // owner still holds it), so its destructor does no further work.
  }
}

ExprPtr make_number(double value) {
  ExprPtr node = std::make_shared<XPathPredExpr>();
  node->kind = ExprKind::Number;
  node->number = value;
  return node;
}

ExprPtr make_string(std::string literal) {
  ExprPtr node = std::make_shared<XPathPredExpr>();
  node->kind = ExprKind::String;
  node->literal = std::move(literal);
  return node;
}

ExprPtr make_function_call(std::string name, std::vector<ExprPtr> arguments) {
  ExprPtr node = std::make_shared<XPathPredExpr>();
  node->kind = ExprKind::FunctionCall;
  node->function_name = std::move(name);
  node->operands = std::move(arguments);
  return node;
}

ExprPtr make_binary(BinaryOp op, ExprPtr left, ExprPtr right) {
  ExprPtr node = std::make_shared<XPathPredExpr>();
  node->kind = ExprKind::Binary;
  node->op = op;
  node->operands.reserve(2);
  node->operands.push_back(std::move(left));
  node->operands.push_back(std::move(right));
  return node;
}

ExprPtr make_path(std::string text) {
  ExprPtr node = std::make_shared<XPathPredExpr>();
  node->kind = ExprKind::Path;
  node->path_text = std::move(text);
  return node;
}

ExprPtr make_negate(ExprPtr operand) {
  ExprPtr node = std::make_shared<XPathPredExpr>();
  node->kind = ExprKind::Negate;
  node->operands.push_back(std::move(operand));
  return node;
}

ExprPtr make_attribute_ref(std::string name) {
  ExprPtr node = std::make_shared<XPathPredExpr>();
  node->kind = ExprKind::AttributeRef;
  node->literal = std::move(name);
  return node;
}

}  // namespace brindlex::xpath
