#include "xpath/expr_parser.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "xpath/byte_class.h"
#include "xpath/eval.h"
#include "xpath/path_parser.h"

namespace brindlex::xpath {
namespace {

// True when `word` starts at `pos` and is not followed by a letter or digit.
bool at_keyword(const ExprCursor& cur, const char* word, std::uint64_t size) {
  if (cur.length - cur.pos < size) return false;
  if (std::memcmp(cur.data + cur.pos, word, size) != 0) return false;
  return cur.pos + size == cur.length || !is_alnum_byte(cur.data[cur.pos + size]);
}

// Counts one open "(" group or argument list for as long as it lives.
struct NestingLevel {
  explicit NestingLevel(ExprCursor& cursor) : cur(cursor) { ++cur.depth; }
  ~NestingLevel() { --cur.depth; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  ExprCursor& cur;
};

// Advances past the ")" under the cursor. A missing one is tolerated (and
// noted: at the end of the text it is missing, elsewhere the byte there is
// one nothing can use).
void take_closing_parenthesis(ExprCursor& cur) {
  if (cur.peek() == ')') {
    ++cur.pos;
    return;
  }
  cur.note(cur.at_end() ? IssueKind::MissingParenthesis : IssueKind::UnexpectedByte, cur.pos);
}

// Replaces `tree` with the node op(tree, right). Out of line so the
// temporaries of building the node stay off the frames of the precedence
// levels, which are all on the stack once per open nesting level.
[[gnu::noinline]] void fold_binary(ExprPtr& tree, BinaryOp op, ExprPtr& right) {
  tree = make_binary(op, std::move(tree), std::move(right));
}

// The readers below run once per operand and are kept out of line, so
// their locals stay off parse_primary's frame, which sits on the stack once
// per open nesting level.

// A byte no operand starts with: the empty string, nothing consumed.
[[gnu::noinline]] ExprPtr unusable_byte(const ExprCursor& cur, IssueKind kind) {
  cur.note(kind, cur.pos);
  return make_string(std::string());
}

[[gnu::noinline]] ExprPtr read_number_literal(ExprCursor& cur) {
  return make_number(cur.parse_number());
}

// A literal in apostrophes or double quotes, without escapes; an
// unterminated one runs to the end of the text.
[[gnu::noinline]] ExprPtr read_string_literal(ExprCursor& cur) {
  char quote = cur.data[cur.pos];
  std::uint64_t start = cur.pos + 1;
  const void* found = std::memchr(cur.data + start, quote, cur.length - start);
  std::uint64_t end =
      found ? static_cast<std::uint64_t>(static_cast<const char*>(found) - cur.data) : cur.length;
  if (!found) cur.note(IssueKind::MissingQuote, end);
  cur.pos = found ? end + 1 : end;
  return make_string(std::string(cur.data + start, end - start));
}

std::string_view rest_of(const ExprCursor& cur) {
  return std::string_view(cur.data + cur.pos, cur.length - cur.pos);
}

// A location path, read by the path parser for as long as it goes on. Past
// the nesting bound nothing is consumed and the operand is the empty string.
[[gnu::noinline]] ExprPtr read_path(ExprCursor& cur) {
  std::string_view rest = rest_of(cur);
  OperandPath read = read_operand_path(rest, cur.depth, cur.issues);
  if (read.too_deep) return unusable_byte(cur, IssueKind::TooDeep);
  std::size_t used = read.length;
  while (used > 0 && is_expr_blank(rest[used - 1])) --used;
  cur.pos += read.length;
  ExprPtr node = make_path(std::string(rest.substr(0, used)));
  node->path = std::make_shared<const LocationPath>(std::move(read.path));
  return node;
}

// "@" and a name alone is the attribute's value; "@*", and an attribute
// followed by a further step or a predicate, are paths.
[[gnu::noinline]] ExprPtr read_attribute(ExprCursor& cur) {
  if (cur.peek(1) == '*') return read_path(cur);
  std::uint64_t start = cur.pos + 1;
  std::uint64_t end = start;
  while (end < cur.length && is_step_name_byte(cur.data[end])) ++end;
  std::uint64_t next = end;
  while (next < cur.length && is_expr_blank(cur.data[next])) ++next;
  if (next < cur.length && (cur.data[next] == '/' || cur.data[next] == '[')) return read_path(cur);
  if (end == start) cur.note(IssueKind::MissingName, end);
  cur.pos = end;
  return make_attribute_ref(std::string(cur.data + start, end - start));
}

// ".." or "." and what follows them as a path, or a number such as .5.
[[gnu::noinline]] ExprPtr read_dot(ExprCursor& cur) {
  if (cur.pos + 1 < cur.length && is_digit_byte(cur.peek(1))) return read_number_literal(cur);
  return read_path(cur);
}

// True when the name at `pos` is a function's: followed (after blanks) by
// "(", and neither an axis name nor a node-type test. Nothing is consumed,
// so a call past the nesting limit can be left wholly unread.
bool call_follows(const ExprCursor& cur) {
  std::string_view rest = rest_of(cur);
  std::size_t i = step_name_end(rest, 0);
  if (rest.substr(i, 2) == "::") return false;
  while (i < rest.size() && is_expr_blank(rest[i])) ++i;
  if (i >= rest.size() || rest[i] != '(') return false;
  NodeTest test;
  return node_type_test_length(rest, true, test) == 0;
}

// A function call whose name starts at `pos`. Recursion runs through here
// (arguments are full expressions), so the frame is kept small: the name is
// held as two positions and copied out only after the arguments.
[[gnu::noinline]] ExprPtr read_call(ExprCursor& cur) {
  std::uint64_t name_start = cur.pos;
  cur.pos += step_name_end(rest_of(cur), 0);
  std::uint64_t name_end = cur.pos;
  if (cur.issues &&
      !is_known_function(std::string_view(cur.data + name_start, name_end - name_start))) {
    cur.note(IssueKind::UnknownFunction, name_start);
  }
  cur.skip_spaces();
  ++cur.pos;  // "("
  std::vector<ExprPtr> arguments;
  {
    NestingLevel level(cur);
    arguments = cur.parse_arguments();
  }
  cur.skip_spaces();
  take_closing_parenthesis(cur);
  return make_function_call(std::string(cur.data + name_start, name_end - name_start),
                            std::move(arguments));
}

}  // namespace

void ExprCursor::skip_spaces() {
  while (pos < length && is_expr_blank(data[pos])) ++pos;
}

double ExprCursor::parse_number() {
  std::uint64_t start = pos;
  while (pos < length && is_digit_byte(data[pos])) ++pos;
  if (pos < length && data[pos] == '.') {
    ++pos;
    while (pos < length && is_digit_byte(data[pos])) ++pos;
  }
  // from_chars reads the same digits as strtod but needs no NUL terminator
  // and ignores the process locale's decimal separator.
  double value = 0.0;
  std::from_chars_result result = std::from_chars(data + start, data + pos, value);
  if (result.ec != std::errc()) return 0.0;
  return value;
}

ExprPtr ExprCursor::parse_or() {
  ExprPtr tree = parse_and();
  for (;;) {
    skip_spaces();
    if (!at_keyword(*this, "or", 2)) return tree;
    pos += 2;
    skip_spaces();
    ExprPtr right = parse_and();
    fold_binary(tree, BinaryOp::Or, right);
  }
}

ExprPtr ExprCursor::parse_and() {
  ExprPtr tree = parse_comparison();
  for (;;) {
    skip_spaces();
    if (!at_keyword(*this, "and", 3)) return tree;
    pos += 3;
    skip_spaces();
    ExprPtr right = parse_comparison();
    fold_binary(tree, BinaryOp::And, right);
  }
}

ExprPtr ExprCursor::parse_comparison() {
  ExprPtr left = parse_additive();
  skip_spaces();
  if (at_end()) return left;
  char c = data[pos];
  char next = peek(1);
  BinaryOp op;
  std::uint64_t size = 1;
  if (c == '=' && next != '=') {
    op = BinaryOp::Eq;
  } else if (c == '!' && next == '=') {
    op = BinaryOp::Ne;
    size = 2;
  } else if ((c == '<' || c == '>') && next == '=') {
    op = c == '<' ? BinaryOp::Le : BinaryOp::Ge;
    size = 2;
  } else if ((c == '<' || c == '>') && next != c && next != '/') {
    op = c == '<' ? BinaryOp::Lt : BinaryOp::Gt;
  } else {
    return left;
  }
  pos += size;
  skip_spaces();
  ExprPtr right = parse_additive();
  fold_binary(left, op, right);
  return left;
}

ExprPtr ExprCursor::parse_additive() {
  ExprPtr tree = parse_multiplicative();
  for (;;) {
    skip_spaces();
    if (at_end()) return tree;
    BinaryOp op;
    if (data[pos] == '+') {
      op = BinaryOp::Add;
    } else if (data[pos] == '-' && pos + 1 < length && data[pos + 1] != '-') {
      op = BinaryOp::Sub;
    } else {
      return tree;
    }
    ++pos;
    skip_spaces();
    ExprPtr right = parse_multiplicative();
    fold_binary(tree, op, right);
  }
}

ExprPtr ExprCursor::parse_multiplicative() {
  ExprPtr tree = parse_unary();
  for (;;) {
    skip_spaces();
    BinaryOp op;
    std::uint64_t size;
    if (peek() == '*') {
      op = BinaryOp::Mul;
      size = 1;
    } else if (at_keyword(*this, "div", 3)) {
      op = BinaryOp::Div;
      size = 3;
    } else if (at_keyword(*this, "mod", 3)) {
      op = BinaryOp::Mod;
      size = 3;
    } else {
      return tree;
    }
    pos += size;
    skip_spaces();
    ExprPtr right = parse_unary();
    fold_binary(tree, op, right);
  }
}

ExprPtr ExprCursor::parse_unary() {
  skip_spaces();
  if (at_end() || data[pos] != '-') return parse_primary();
  ++pos;
  skip_spaces();
  return make_negate(parse_primary());
}

ExprPtr ExprCursor::parse_primary() {
  skip_spaces();
  if (at_end()) {
    note(IssueKind::MissingOperand, pos);
    return make_number(0.0);
  }
  char c = data[pos];
  if (c == '(') {
    if (depth >= kMaxExprNesting) return unusable_byte(*this, IssueKind::TooDeep);
    ++pos;
    ExprPtr inner;
    {
      NestingLevel level(*this);
      inner = parse_or();
    }
    skip_spaces();
    take_closing_parenthesis(*this);
    return inner;
  }
  if (c == '\'' || c == '"') return read_string_literal(*this);
  if (is_digit_byte(c)) return read_number_literal(*this);
  if (c == '@') return read_attribute(*this);
  // At an operand's place "*" is a name test; after one, parse_multiplicative
  // reads it as multiplication.
  if (c == '/' || c == '*') return read_path(*this);
  if (is_letter_byte(c) || c == '_') {
    if (!call_follows(*this)) return read_path(*this);
    if (depth >= kMaxExprNesting) return unusable_byte(*this, IssueKind::TooDeep);
    return read_call(*this);
  }
  if (c == '.') return read_dot(*this);
  return unusable_byte(*this, IssueKind::UnexpectedByte);
}

std::vector<ExprPtr> ExprCursor::parse_arguments() {
  std::vector<ExprPtr> arguments;
  skip_spaces();
  if (peek() == ')') return arguments;
  arguments.push_back(parse_or());
  while (peek() == ',') {
    ++pos;
    skip_spaces();
    arguments.push_back(parse_or());
  }
  return arguments;
}

}  // namespace brindlex::xpath
