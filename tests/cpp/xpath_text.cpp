/*
 * Turns what the XPath engine read or selected into compact strings that a test can compare with a
 * literal. parsed_text and tokens_text start from query text and print either the result or a
 * refusal in one common form; tree_text, path_text and nodes_text start from finished structures.
 * tree_text and path_text call each other, since an expression may hold a path and a path's
 * predicates hold expressions, so the output nests as deeply as the query. No state is kept
 * between calls.
 */
#include "xpath_text.h"

#include "xpath/lexer.h"
#include "xpath/parser.h"

namespace brindlex::testing {

using namespace xpath;

namespace {

// The switch has no default, so compilers that warn about unhandled enumerators point here when
// BinaryOp grows; "?" covers a value outside the enumeration. The other name tables below follow
// the same pattern.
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
    case BinaryOp::Union: return "Union";
  }
  return "?";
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
  return "?";
}

// Gives the node test back in query syntax: a stored name "p:" prints as "p:*", and "p:q" prints
// unchanged. The empty check must come before back(), which is undefined on an empty string.
std::string node_test_text(const XPathStep& step) {
  switch (step.test) {
    case NodeTest::Name:
      // "prefix:*" is kept as "prefix:".
      return !step.name.empty() && step.name.back() == ':' ? step.name + "*" : step.name;
    case NodeTest::Any: return "*";
    case NodeTest::Text: return "text()";
    case NodeTest::Comment: return "comment()";
    case NodeTest::Node: return "node()";
    case NodeTest::ProcessingInstruction:
      return step.name.empty() ? "processing-instruction()" : "processing-instruction('" + step.name + "')";
  }
  return "?";
}

// Predicates keep their order and have no separator, so two of them read "[(Num 1)][(Num 2)]". An
// empty list gives an empty string.
std::string predicates_text(const std::vector<ExprPtr>& predicates) {
  std::string out;
  for (const ExprPtr& p : predicates) out += "[" + tree_text(*p) + "]";
  return out;
}

const char* token_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::End: return "End";
    case TokenKind::LParen: return "LParen";
    case TokenKind::RParen: return "RParen";
    case TokenKind::LBracket: return "LBracket";
    case TokenKind::RBracket: return "RBracket";
    case TokenKind::Dot: return "Dot";
    case TokenKind::DotDot: return "DotDot";
    case TokenKind::At: return "At";
    case TokenKind::Comma: return "Comma";
    case TokenKind::ColonColon: return "ColonColon";
    case TokenKind::Slash: return "Slash";
    case TokenKind::DoubleSlash: return "DoubleSlash";
    case TokenKind::Pipe: return "Pipe";
    case TokenKind::Plus: return "Plus";
    case TokenKind::Minus: return "Minus";
    case TokenKind::Eq: return "Eq";
    case TokenKind::Ne: return "Ne";
    case TokenKind::Lt: return "Lt";
    case TokenKind::Le: return "Le";
    case TokenKind::Gt: return "Gt";
    case TokenKind::Ge: return "Ge";
    case TokenKind::Multiply: return "Multiply";
    case TokenKind::And: return "And";
    case TokenKind::Or: return "Or";
    case TokenKind::Mod: return "Mod";
    case TokenKind::Div: return "Div";
    case TokenKind::FunctionName: return "FunctionName";
    case TokenKind::NodeType: return "NodeType";
    case TokenKind::AxisName: return "AxisName";
    case TokenKind::NameTest: return "NameTest";
    case TokenKind::Literal: return "Literal";
    case TokenKind::Number: return "Number";
    case TokenKind::Variable: return "Variable";
  }
  return "?";
}

// Shared by the parser and tokenizer forms, so both refusals read alike and can be compared with
// the same expected text.
std::string refusal_text(const QueryProblem& problem) {
  return std::string("refused: ") + describe(problem.kind) + " at " + std::to_string(problem.position);
}

}  // namespace

// The separator goes only between steps and the leading "/" comes from the absolute flag alone, so
// an absolute path without steps prints as "/" and a relative one without steps as nothing.
std::string path_text(const LocationPath& path) {
  std::string out = path.absolute ? "/" : "";
  for (std::size_t i = 0; i < path.steps.size(); ++i) {
    const XPathStep& step = path.steps[i];
    if (i > 0) out += "/";
    out += std::string(axis_name(step.axis)) + "::" + node_test_text(step) + predicates_text(step.predicates);
  }
  return out;
}

// Walks the tree depth first and prints operands in stored order, so grouping shows in the
// parentheses. Literals are printed without escaping, so a quote inside a string appears as it is.
std::string tree_text(const XPathPredExpr& e) {
  switch (e.kind) {
    case ExprKind::Number:
      return "(Num " + format_number(e.number) + ")";
    case ExprKind::String:
      return "(Str \"" + e.literal + "\")";
    case ExprKind::Variable:
      return "(Var " + e.literal + ")";
    case ExprKind::FunctionCall: {
      std::string out = "(Call " + e.literal;
      for (const ExprPtr& a : e.operands) out += " " + tree_text(*a);
      return out + ")";
    }
    case ExprKind::Binary: {
      // Two operands; a union holds all its branches.
      std::string out = std::string("(") + op_name(e.op);
      for (const ExprPtr& operand : e.operands) out += " " + tree_text(*operand);
      return out + ")";
    }
    case ExprKind::Negate:
      return "(Neg " + tree_text(*e.operands[0]) + ")";
    case ExprKind::Path:
      return "(Path " + path_text(*e.path) + ")";
    // "(//a)[2]" reads "(Filter (Path /descendant-or-self::node()/child::a) [(Num 2)])".
    // Predicates and trailing steps are each left out when absent, but the primary in operands[0]
    // must exist.
    case ExprKind::Filter: {
      std::string out = "(Filter " + tree_text(*e.operands[0]);
      if (!e.predicates.empty()) out += " " + predicates_text(e.predicates);
      if (e.path) out += " / " + path_text(*e.path);
      return out + ")";
    }
  }
  return "?";
}

// A null root is the parser's sign of refusal, and problem is read only in that case.
std::string parsed_text(std::string_view query) {
  const ParsedQuery parsed = parse_query(query);
  if (!parsed.root) return refusal_text(parsed.problem);
  return tree_text(*parsed.root);
}

std::string tokens_text(std::string_view query) {
  // Declared outside the try block because the tokens are printed after it. The tokenizer reports
  // a refusal by throwing, where parse_query returns it.
  std::vector<Token> tokens;
  try {
    tokens = tokenize(query);
  } catch (const SyntaxError& error) {
    return refusal_text(error.problem);
  }
  std::string out;
  for (const Token& t : tokens) {
    // The End token closes the list and is not printed, so a query without other tokens gives an
    // empty string.
    if (t.kind == TokenKind::End) break;
    if (!out.empty()) out += ' ';
    out += token_name(t.kind);
    switch (t.kind) {
      case TokenKind::FunctionName:
      case TokenKind::NodeType:
      case TokenKind::AxisName:
      case TokenKind::NameTest:
      case TokenKind::Literal:
      case TokenKind::Variable:
        out += "(" + std::string(t.text) + ")";
        break;
      case TokenKind::Number:
        // Prints the value and not the spelling, so "1.0" reads Number(1).
        out += "(" + format_number(t.number) + ")";
        break;
      default:
        break;
    }
  }
  return out;
}

// Nodes print in the order of the list, without sorting or removing duplicates. Different nodes
// can print alike, so a test that cares about identity must compare indices too.
std::string nodes_text(const NodeTable& table, const NodeList& nodes) {
  std::string out;
  for (NodeIndex n : nodes) {
    if (!out.empty()) out += ' ';
    const NodeRecord& r = table[n];
    switch (r.kind) {
      case kDocument: out += "/"; break;
      case kElement: out += node_name(r).to_string(); break;
      case kAttribute: out += "@" + node_name(r).to_string(); break;
      case kText:
      case kCData: out += "#" + node_value(table, n).to_string(); break;
      case kComment: out += "!" + node_value(table, n).to_string(); break;
      case kProcessingInstruction: out += "?" + node_name(r).to_string(); break;
      default: out += "?"; break;
    }
  }
  return out;
}

}  // namespace brindlex::testing
