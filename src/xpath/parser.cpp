/*
 * Builds an expression tree from the tokens by recursive descent, with one method per precedence
 * level, from "or" down to single location steps. The methods share one cursor that only moves
 * forward, and each decides by the kind of the next token, so nothing is read twice. Two separate
 * bounds keep recursion in check: Nested counts open parse_or calls, and bounded checks the height
 * of finished trees. A problem leaves through refuse as a SyntaxError, which parse_query turns
 * into a result without a tree.
 */
#include "xpath/parser.h"

#include <array>
#include <utility>
#include <vector>

#include "xpath/function_table.h"
#include "xpath/lexer.h"

namespace brindlex::xpath {
namespace {

// A row of the axis table, which parse_step compares with the token text byte for byte, so case
// matters.
struct AxisName {
  std::string_view name;
  Axis axis;
};

// An axis without a row here, such as "namespace", is refused as unknown. The array size is
// written out, so a new row needs a larger number.
constexpr std::array<AxisName, 12> kAxisNames = {{
    {"child", Axis::Child},
    {"descendant", Axis::Descendant},
    {"descendant-or-self", Axis::DescendantOrSelf},
    {"parent", Axis::Parent},
    {"self", Axis::Self},
    {"attribute", Axis::Attribute},
    {"ancestor", Axis::Ancestor},
    {"ancestor-or-self", Axis::AncestorOrSelf},
    {"following-sibling", Axis::FollowingSibling},
    {"preceding-sibling", Axis::PrecedingSibling},
    {"following", Axis::Following},
    {"preceding", Axis::Preceding},
}};

// The step behind the abbreviations: "." is self::node(), ".." is parent::node(), and "//" puts
// descendant-or-self::node() between its neighbours.
XPathStep node_step(Axis axis) {
  XPathStep step;
  step.axis = axis;
  step.test = NodeTest::Node;
  return step;
}

// Tells a lone "/" from the start of a longer path, and a path from a missing operand. It has to
// agree with what parse_step accepts.
bool can_start_step(TokenKind kind) {
  return kind == TokenKind::Dot || kind == TokenKind::DotDot || kind == TokenKind::At ||
         kind == TokenKind::AxisName || kind == TokenKind::NameTest || kind == TokenKind::NodeType;
}

// Keeps a reference to the tokens, which must outlive it and finish with an End token. No method
// consumes End, so the cursor stays inside the list.
class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  ExprPtr parse_all() {
    ExprPtr root = parse_or();
    // The grammar stops at the first token it cannot continue with, so leftovers show up here:
    // "1)" is refused at offset 1.
    if (peek().kind != TokenKind::End) refuse(IssueKind::UnexpectedToken, peek().start);
    return root;
  }

 private:
  const Token& peek() const { return tokens_[next_]; }
  const Token& take() { return tokens_[next_++]; }
  bool accept(TokenKind kind) {
    if (peek().kind != kind) return false;
    ++next_;
    return true;
  }
  // Places the problem at the token found instead: "(1" is refused at offset 2, where the End
  // token starts.
  void expect(TokenKind kind, IssueKind missing) {
    if (!accept(kind)) refuse(missing, peek().start);
  }

  // Refuses trees that grow past the height bound.
  ExprPtr bounded(ExprPtr e, std::size_t at) const {
    if (e->height > kMaxExprHeight) refuse(IssueKind::TooDeep, at);
    return e;
  }

  // Looks only at the type recorded on the expression, without evaluating it. Any passes as well
  // as NodeSet.
  static void require_nodes(const ExprPtr& e, std::size_t at) {
    if (e->type != ValueType::NodeSet && e->type != ValueType::Any) refuse(IssueKind::NotNodeSet, at);
  }

  // One more level of nesting for as long as it lives.
  struct Nested {
    Parser& parser;
    Nested(Parser& p, std::size_t at) : parser(p) {
      // The outermost expression is level 1, so 255 open parentheses fit and the 256th is refused.
      // The destructor does not run when the constructor throws; the count then stays raised, but
      // parse_query drops the parser at that point.
      if (++parser.nesting_ > kMaxExprNesting) refuse(IssueKind::TooDeep, at);
    }
    ~Nested() { --parser.nesting_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
  };

  // Reads operands with `next`, the level that binds tighter, and folds them to the left: "8 - 3 -
  // 2" becomes (8 - 3) - 2. The chain is a loop and opens no Nested level, yet its tree grows with
  // every operator, which is why each fold goes through bounded.
  template <typename Next>
  ExprPtr binary_level(Next next, std::initializer_list<std::pair<TokenKind, BinaryOp>> ops) {
    ExprPtr left = (this->*next)();
    for (;;) {
      const Token& t = peek();
      bool matched = false;
      for (const auto& [kind, op] : ops) {
        if (t.kind != kind) continue;
        take();
        ExprPtr right = (this->*next)();
        left = bounded(make_binary(op, std::move(left), std::move(right)), t.start);
        matched = true;
        break;
      }
      if (!matched) return left;
    }
  }

  // Parentheses, arguments and predicates all come back in through here, so this one Nested counts
  // every kind of nesting that recurses.
  ExprPtr parse_or() {
    Nested level(*this, peek().start);
    return binary_level(&Parser::parse_and, {{TokenKind::Or, BinaryOp::Or}});
  }
  ExprPtr parse_and() { return binary_level(&Parser::parse_equality, {{TokenKind::And, BinaryOp::And}}); }
  // Equality binds looser than the relational operators, so "1 < 2 = 1" reads as (1 < 2) = 1.
  ExprPtr parse_equality() {
    return binary_level(&Parser::parse_relational,
                        {{TokenKind::Eq, BinaryOp::Eq}, {TokenKind::Ne, BinaryOp::Ne}});
  }
  ExprPtr parse_relational() {
    return binary_level(&Parser::parse_additive,
                        {{TokenKind::Lt, BinaryOp::Lt}, {TokenKind::Le, BinaryOp::Le},
                         {TokenKind::Gt, BinaryOp::Gt}, {TokenKind::Ge, BinaryOp::Ge}});
  }
  ExprPtr parse_additive() {
    return binary_level(&Parser::parse_multiplicative,
                        {{TokenKind::Plus, BinaryOp::Add}, {TokenKind::Minus, BinaryOp::Sub}});
  }
  ExprPtr parse_multiplicative() {
    return binary_level(&Parser::parse_unary, {{TokenKind::Multiply, BinaryOp::Mul},
                                               {TokenKind::Div, BinaryOp::Div},
                                               {TokenKind::Mod, BinaryOp::Mod}});
  }

  ExprPtr parse_unary() {
    // Signs are collected in a loop, not by recursion, so they need their own bound; index
    // kMaxExprNesting is the first sign past it. They are applied from the last to the first,
    // since the innermost sign stands nearest the operand. The operand is a whole union, so "-a |
    // b" negates "a | b".
    std::vector<std::size_t> signs;
    while (peek().kind == TokenKind::Minus) signs.push_back(take().start);
    if (signs.size() > kMaxExprNesting) refuse(IssueKind::TooDeep, signs[kMaxExprNesting]);
    ExprPtr e = parse_union();
    while (!signs.empty()) {
      e = bounded(make_negate(std::move(e)), signs.back());
      signs.pop_back();
    }
    return e;
  }

  // All branches of a union in one node, so a long union is no deeper than
  // its deepest branch.
  ExprPtr parse_union() {
    const std::size_t first_at = peek().start;
    ExprPtr first = parse_path_expr();
    // Without a "|" the operand need not be nodes, so numbers and strings pass through unchanged.
    // The offset was taken beforehand because the cursor has moved on by the time the type is
    // known.
    if (peek().kind != TokenKind::Pipe) return first;
    require_nodes(first, first_at);
    std::vector<ExprPtr> branches;
    branches.push_back(std::move(first));
    while (accept(TokenKind::Pipe)) {
      const std::size_t at = peek().start;
      branches.push_back(parse_path_expr());
      require_nodes(branches.back(), at);
    }
    return bounded(make_union(std::move(branches)), first_at);
  }

  ExprPtr parse_path_expr() {
    const Token& t = peek();
    switch (t.kind) {
      case TokenKind::Variable:
      case TokenKind::LParen:
      case TokenKind::Literal:
      case TokenKind::Number:
      case TokenKind::FunctionName:
        return parse_filter_expr();
      case TokenKind::Slash:
      case TokenKind::DoubleSlash:
        return bounded(make_path(parse_location_path()), t.start);
      // The lexer has already told "text()" from a function call, so node types arrive here as
      // steps. Anything else means that an operand is absent: "1 +" is refused at offset 3.
      default:
        if (can_start_step(t.kind)) return bounded(make_path(parse_location_path()), t.start);
        refuse(IssueKind::MissingOperand, t.start);
    }
  }

  // Predicates here filter the whole result of the primary: "(//a)[1]" keeps one node, whereas in
  // "//a[1]" the predicate belongs to the step.
  ExprPtr parse_filter_expr() {
    const std::size_t at = peek().start;
    ExprPtr primary = parse_primary();
    std::vector<ExprPtr> predicates = parse_predicates();
    std::shared_ptr<const LocationPath> then;
    if (peek().kind == TokenKind::Slash || peek().kind == TokenKind::DoubleSlash) {
      LocationPath rest;
      if (take().kind == TokenKind::DoubleSlash) rest.steps.push_back(node_step(Axis::DescendantOrSelf));
      parse_relative_path(rest);
      then = std::make_shared<const LocationPath>(std::move(rest));
    }
    // A bare primary may have any type. Only a predicate or a following path demands nodes, so "5"
    // passes and "5[1]" is refused at the 5.
    if (predicates.empty() && !then) return primary;
    require_nodes(primary, at);
    return bounded(make_filter(std::move(primary), std::move(predicates), std::move(then)), at);
  }

  ExprPtr parse_primary() {
    const Token& t = take();
    switch (t.kind) {
      case TokenKind::Variable:
        // Names and strings are copied because the token only views the query text.
        return make_variable(std::string(t.text));
      case TokenKind::Literal:
        return make_string(std::string(t.text));
      case TokenKind::Number:
        return make_number(t.number);
      case TokenKind::LParen: {
        ExprPtr inner = parse_or();
        expect(TokenKind::RParen, IssueKind::MissingParenthesis);
        return inner;
      }
      // parse_path_expr lets only five kinds through, so what is left is a function name.
      default:
        return parse_function_call(t);
    }
  }

  ExprPtr parse_function_call(const Token& name) {
    const FunctionSignature* signature = find_function(name.text);
    if (signature == nullptr) refuse(IssueKind::UnknownFunction, name.start);
    expect(TokenKind::LParen, IssueKind::MissingParenthesis);
    std::vector<ExprPtr> arguments;
    if (peek().kind != TokenKind::RParen) {
      for (;;) {
        const std::size_t at = peek().start;
        arguments.push_back(parse_or());
        // Only the first argument is checked for nodes, and this happens before the count is
        // checked, so a wrong type is reported ahead of a wrong number of arguments.
        if (arguments.size() == 1 && signature->wants_nodes) require_nodes(arguments.back(), at);
        if (!accept(TokenKind::Comma)) break;
      }
    }
    expect(TokenKind::RParen, IssueKind::MissingParenthesis);
    if (arguments.size() < signature->min_arguments || arguments.size() > signature->max_arguments) {
      refuse(IssueKind::ArgumentCount, name.start);
    }
    return bounded(make_function_call(std::string(name.text), std::move(arguments), signature->returns),
                   name.start);
  }

  std::vector<ExprPtr> parse_predicates() {
    std::vector<ExprPtr> predicates;
    // An empty "[]" is refused as a missing operand, since parse_or finds "]" where an expression
    // should start.
    while (accept(TokenKind::LBracket)) {
      predicates.push_back(parse_or());
      expect(TokenKind::RBracket, IssueKind::MissingBracket);
    }
    return predicates;
  }

  LocationPath parse_location_path() {
    LocationPath path;
    if (accept(TokenKind::Slash)) {
      path.absolute = true;
      // "/" alone is a complete path, absolute and without steps. After "//" a step is required,
      // so that case falls through to parse_relative_path.
      if (can_start_step(peek().kind)) parse_relative_path(path);
      return path;
    }
    if (accept(TokenKind::DoubleSlash)) {
      path.absolute = true;
      path.steps.push_back(node_step(Axis::DescendantOrSelf));
    }
    parse_relative_path(path);
    return path;
  }

  // Appends to the steps already in `path`, so a leading "//" stays in front. "a//b" gives three
  // steps, and "a/" is refused because parse_step finds nothing to read.
  void parse_relative_path(LocationPath& path) {
    for (;;) {
      path.steps.push_back(parse_step());
      if (accept(TokenKind::Slash)) continue;
      if (accept(TokenKind::DoubleSlash)) {
        path.steps.push_back(node_step(Axis::DescendantOrSelf));
        continue;
      }
      return;
    }
  }

  XPathStep parse_step() {
    // The abbreviations return at once and take no predicates: in ".[1]" the "[" is left over and
    // refused by parse_all.
    if (accept(TokenKind::Dot)) return node_step(Axis::Self);
    if (accept(TokenKind::DotDot)) return node_step(Axis::Parent);
    XPathStep step;
    // Only chooses the message below: after "@" or "::" a name is missing, otherwise the whole
    // step is. Without an axis the step keeps the one XPathStep starts with.
    bool axis_given = true;
    if (peek().kind == TokenKind::AxisName) {
      const Token& name = take();
      bool known = false;
      for (const AxisName& entry : kAxisNames) {
        if (entry.name == name.text) {
          step.axis = entry.axis;
          known = true;
        }
      }
      if (!known) refuse(IssueKind::UnknownAxis, name.start);
      expect(TokenKind::ColonColon, IssueKind::UnexpectedToken);
    } else if (accept(TokenKind::At)) {
      step.axis = Axis::Attribute;
    } else {
      axis_given = false;
    }
    const Token& test = peek();
    if (test.kind == TokenKind::NameTest) {
      take();
      // This has to come before the prefix case, which would strip the "*" and leave an empty
      // name.
      if (test.text == "*") {
        step.test = NodeTest::Any;
      } else {
        step.test = NodeTest::Name;
        // "prefix:*" keeps "prefix:", which no whole name equals.
        step.name.assign(test.text.data(), test.text.back() == '*' ? test.text.size() - 1 : test.text.size());
      }
    } else if (test.kind == TokenKind::NodeType) {
      take();
      expect(TokenKind::LParen, IssueKind::MissingParenthesis);
      if (test.text == "processing-instruction") {
        step.test = NodeTest::ProcessingInstruction;
        // The target is optional, and only this node type takes an argument: "text('x')" is
        // refused at the literal for want of a ")".
        if (peek().kind == TokenKind::Literal) step.name = std::string(take().text);
      } else if (test.text == "comment") {
        step.test = NodeTest::Comment;
      } else if (test.text == "text") {
        step.test = NodeTest::Text;
      } else {
        // The lexer makes node types of four words only, so this is "node". A fifth word added
        // there would end up here too unless it gets its own branch.
        step.test = NodeTest::Node;
      }
      expect(TokenKind::RParen, IssueKind::MissingParenthesis);
    } else {
      refuse(axis_given ? IssueKind::MissingName : IssueKind::MissingStep, test.start);
    }
    step.predicates = parse_predicates();
    return step;
  }

  const std::vector<Token>& tokens_;
  std::size_t next_ = 0;
  std::uint32_t nesting_ = 0;
};

}  // namespace

// The whole text is tokenized before parsing starts, so a lexical problem wins over an earlier
// grammatical one: "1 + ) 'x" reports the open quote at offset 6, not the missing operand at 4.
// Only SyntaxError is caught; other exceptions, such as a failed allocation, pass through.
ParsedQuery parse_query(std::string_view text) {
  ParsedQuery parsed;
  try {
    const std::vector<Token> tokens = tokenize(text);
    parsed.root = Parser(tokens).parse_all();
  } catch (const SyntaxError& error) {
    parsed.root.reset();
    parsed.problem = error.problem;
  }
  return parsed;
}

const char* describe(IssueKind kind) {
  // With no default, compilers can warn when a kind has no message. The return after the switch
  // serves values outside the enumeration.
  switch (kind) {
    case IssueKind::None: return "no problem";
    case IssueKind::UnexpectedByte: return "unexpected character";
    case IssueKind::UnexpectedToken: return "unexpected token";
    case IssueKind::UnknownAxis: return "unknown axis";
    case IssueKind::UnknownFunction: return "unknown function";
    case IssueKind::ArgumentCount: return "wrong number of arguments";
    case IssueKind::UnknownOperator: return "expected an operator";
    case IssueKind::MissingBracket: return "missing ']'";
    case IssueKind::MissingParenthesis: return "missing ')'";
    case IssueKind::MissingQuote: return "missing closing quote";
    case IssueKind::MissingOperand: return "missing operand";
    case IssueKind::MissingStep: return "missing location step";
    case IssueKind::MissingName: return "missing name";
    case IssueKind::TooDeep: return "nested too deeply";
    case IssueKind::NotNodeSet: return "not a node-set";
    case IssueKind::NeedsEvaluate:
      return "not a node-set (brindlex.evaluate gives numbers, strings and booleans)";
  }
  return "unknown problem";
}

}  // namespace brindlex::xpath
