/*
 * Turns parsed expressions and location paths into one-line text. An expression is written
 * depth-first: open_node emits the opening parenthesis and the node's own fields, and to_sexpr
 * adds the operands and the closing parenthesis from a stack of its own. The path printer writes
 * the steps itself and calls to_sexpr for each predicate. Output is appended to a single string
 * throughout, and the trees are only read.
 */
#include "xpath/expr_print.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <vector>

namespace brindlex::xpath {
namespace {

const char* op_name(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "Add";
    case BinaryOp::Sub: return "Sub";
    case BinaryOp::Mul: return "Mul";
    case BinaryOp::Div: return "Div";
    case BinaryOp::Mod: return "Mod";
    case BinaryOp::Eq: return "Eq";
    case BinaryOp::Ne: return "Ne";
    case BinaryOp::Lt: return "Lt";
    case BinaryOp::Le: return "Le";
    case BinaryOp::Gt: return "Gt";
    case BinaryOp::Ge: return "Ge";
    case BinaryOp::And: return "And";
    case BinaryOp::Or: return "Or";
  }
  return "?op";
}

const char* axis_name(Axis axis) {
  switch (axis) {
    case Axis::Child: return "child";
    case Axis::Descendant: return "descendant";
    case Axis::DescendantOrSelf: return "descendant-or-self";
    case Axis::Parent: return "parent";
    case Axis::Self: return "self";
    case Axis::Attribute: return "attribute";
    case Axis::Ancestor: return "ancestor";
    case Axis::AncestorOrSelf: return "ancestor-or-self";
    case Axis::FollowingSibling: return "following-sibling";
    case Axis::PrecedingSibling: return "preceding-sibling";
    case Axis::Following: return "following";
    case Axis::Preceding: return "preceding";
  }
  // Reached only by a value outside the enumeration, since every named axis returns above.
  return "?axis";
}

// Only the quote and the backslash are escaped, so a"b becomes "a\"b" and line breaks pass through
// unchanged.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// Shortest text that reads back as the same double.
void append_number(std::string& out, double value) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the conversion has room. No NUL is written; the end pointer gives the length.
  char buffer[32];
  std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Writes "(" and the node's own fields; operands and ")" come later.
void open_node(std::string& out, const XPathPredExpr& node) {
  out += '(';
  switch (node.kind) {
    case ExprKind::Number:
      out += "Num ";
      append_number(out, node.number);
      return;
    case ExprKind::String:
      out += "Str ";
      append_quoted(out, node.literal);
      return;
    case ExprKind::FunctionCall:
      out += "Call ";
      out += node.function_name;
      return;
    case ExprKind::Binary:
      out += op_name(node.op);
      return;
    case ExprKind::Negate:
      out += "Neg";
      return;
    case ExprKind::AttributeRef:
      out += "Attr";
      if (!node.literal.empty()) out += ' ';
      out += node.literal;
      return;
    case ExprKind::Path:
      out += "Path ";
      append_quoted(out, node.path_text);
      return;
  }
  out += "?kind";
}

}  // namespace

std::string to_sexpr(const XPathPredExpr& expr) {
  // An explicit stack, so printing a very deep tree cannot exhaust the
  // call stack.
  struct Frame {
    // Not owned: the tree must stay alive and unchanged while it is printed.
    const XPathPredExpr* node;
    std::size_t next_operand;
  };
  std::string out;
  std::vector<Frame> stack;
  open_node(out, expr);
  stack.push_back({&expr, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    // All operands are written, so the node can be closed. A leaf gets here on its first visit:
    // for (Neg (Num 2)) the inner frame closes first, then the outer one finds its index at 1 and
    // closes too.
    if (top.next_operand == top.node->operands.size()) {
      out += ')';
      stack.pop_back();
      continue;
    }
    // The index advances before the child is pushed, so the parent resumes at the next operand.
    // The push may also reallocate the stack and leave top dangling, so top is not used after it.
    const XPathPredExpr* child = top.node->operands[top.next_operand++].get();
    out += ' ';
    if (child == nullptr) {
      out += "null";
      continue;
    }
    open_node(out, *child);
    stack.push_back({child, 0});
  }
  return out;
}

std::string to_string(const LocationPath& path) {
  std::string out = path.absolute ? "/" : "";
  for (std::size_t i = 0; i < path.steps.size(); ++i) {
    const XPathStep& step = path.steps[i];
    // The leading "/" of an absolute path needs only a blank before the first step, while later
    // steps need the full separator. An absolute path without steps stays "/".
    if (i > 0) {
      out += " / ";
    } else if (path.absolute) {
      out += ' ';
    }
    out += axis_name(step.axis);
    out += "::";
    switch (step.test) {
      case NodeTest::Name: out += step.name; break;
      case NodeTest::Any: out += '*'; break;
      case NodeTest::Text: out += "text()"; break;
      case NodeTest::Comment: out += "comment()"; break;
      case NodeTest::Node: out += "node()"; break;
    }
    // Predicates keep their order, which carries meaning: each one filters what the previous one
    // left.
    for (const ExprPtr& predicate : step.predicates) {
      out += '[';
      out += predicate ? to_sexpr(*predicate) : "null";
      out += ']';
    }
  }
  return out;
}

}  // namespace brindlex::xpath
