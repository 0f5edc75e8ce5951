#include "xpath/expr_parser.h"

#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "xpath/byte_class.h"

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

// Appends the bracket group starting at the "[" under the cursor: up to and
// including the "]" that balances it, or to the end of the text.
void copy_bracket_group(ExprCursor& cur, std::string& text) {
  std::uint64_t end = cur.pos;
  std::uint64_t depth = 0;
  while (end < cur.length) {
    char c = cur.data[end++];
    if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      break;
    }
  }
  text.append(cur.data + cur.pos, end - cur.pos);
  cur.pos = end;
}

// Appends the byte under the cursor and advances when it is `c`.
bool take_byte(ExprCursor& cur, char c, std::string& text) {
  if (cur.at_end() || cur.data[cur.pos] != c) return false;
  text += c;
  ++cur.pos;
  return true;
}

// After a name in a path: "(" and then ")" are copied when present.
void take_call_parens(ExprCursor& cur, std::string& text) {
  if (take_byte(cur, '(', text)) take_byte(cur, ')', text);
}

// A path beginning with "/" under the cursor, collected as text; blanks
// around the parts are skipped and never copied.
std::string collect_absolute_path(ExprCursor& cur) {
  std::string text;
  take_byte(cur, '/', text);
  take_byte(cur, '/', text);
  for (;;) {
    char c = cur.peek();
    if (cur.at_end() || c == ')' || c == ']' || c == ',') break;
    cur.skip_spaces();
    if (cur.at_end()) break;
    take_byte(cur, '@', text);
    if (!take_byte(cur, '*', text)) {
      std::string name = cur.read_name();
      if (name.empty()) break;
      text += name;
      take_call_parens(cur, text);
    }
    cur.skip_spaces();
    if (cur.peek() == '[') copy_bracket_group(cur, text);
    cur.skip_spaces();
    if (!take_byte(cur, '/', text)) break;
    take_byte(cur, '/', text);
    if (cur.at_end()) break;
  }
  return text;
}

// A relative path whose first name was already read; blanks end it.
std::string collect_relative_path(ExprCursor& cur, std::string text) {
  while (!cur.at_end()) {
    char c = cur.data[cur.pos];
    if (c == '[') {
      copy_bracket_group(cur, text);
    } else if (c == '/') {
      take_byte(cur, '/', text);
      take_byte(cur, '/', text);
      take_byte(cur, '@', text);
      std::string name = cur.read_name();
      if (!name.empty()) {
        text += name;
        take_call_parens(cur, text);
      } else {
        take_byte(cur, '*', text);
      }
    } else {
      break;
    }
  }
  return text;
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

[[gnu::noinline]] ExprPtr unusable_byte() { return make_string(std::string()); }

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
  cur.pos = found ? end + 1 : end;
  return make_string(std::string(cur.data + start, end - start));
}

// "@*" or "@" and a name, possibly empty.
[[gnu::noinline]] ExprPtr read_attribute_ref(ExprCursor& cur) {
  ++cur.pos;
  if (cur.peek() == '*') {
    ++cur.pos;
    return make_attribute_ref("*");
  }
  return make_attribute_ref(cur.read_name());
}

[[gnu::noinline]] ExprPtr read_absolute_path(ExprCursor& cur) {
  return make_path(collect_absolute_path(cur));
}

[[gnu::noinline]] ExprPtr read_relative_path(ExprCursor& cur) {
  std::string name = cur.read_name();
  cur.skip_spaces();
  return make_path(collect_relative_path(cur, std::move(name)));
}

// ".", ".." or a number such as .5. A "/" after "." or ".." stays unread.
[[gnu::noinline]] ExprPtr read_dot(ExprCursor& cur) {
  bool has_next = cur.pos + 1 < cur.length;
  char next = cur.peek(1);
  if (has_next && next == '.') {
    cur.pos += 2;
    return make_path("..");
  }
  if (has_next && is_digit_byte(next)) return read_number_literal(cur);
  ++cur.pos;
  return make_path(".");
}

// True when the name at `pos` is followed (after blanks) by "(". Nothing
// is consumed, so a call past the nesting limit can be left wholly unread.
bool call_follows(const ExprCursor& cur) {
  std::uint64_t i = cur.pos;
  while (i < cur.length && is_expr_name_byte(cur.data[i])) ++i;
  while (i < cur.length && is_expr_blank(cur.data[i])) ++i;
  return i < cur.length && cur.data[i] == '(';
}

// A function call whose name starts at `pos`. Recursion runs through here
// (arguments are full expressions), so the frame is kept small: the name is
// held as two positions and copied out only after the arguments.
[[gnu::noinline]] ExprPtr read_call(ExprCursor& cur) {
  std::uint64_t name_start = cur.pos;
  while (cur.pos < cur.length && is_expr_name_byte(cur.data[cur.pos])) ++cur.pos;
  std::uint64_t name_end = cur.pos;
  cur.skip_spaces();
  ++cur.pos;  // "("
  std::vector<ExprPtr> arguments;
  {
    NestingLevel level(cur);
    arguments = cur.parse_arguments();
  }
  cur.skip_spaces();
  if (cur.peek() == ')') ++cur.pos;
  return make_function_call(std::string(cur.data + name_start, name_end - name_start),
                            std::move(arguments));
}

}  // namespace

void ExprCursor::skip_spaces() {
  while (pos < length && is_expr_blank(data[pos])) ++pos;
}

std::string ExprCursor::read_name() {
  std::uint64_t start = pos;
  while (pos < length && is_expr_name_byte(data[pos])) ++pos;
  return std::string(data + start, pos - start);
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
  if (at_end()) return make_number(0.0);
  char c = data[pos];
  if (c == '(') {
    if (depth >= kMaxExprNesting) return unusable_byte();
    ++pos;
    ExprPtr inner;
    {
      NestingLevel level(*this);
      inner = parse_or();
    }
    skip_spaces();
    if (peek() == ')') ++pos;  // a missing ")" is tolerated
    return inner;
  }
  if (c == '\'' || c == '"') return read_string_literal(*this);
  if (is_digit_byte(c)) return read_number_literal(*this);
  if (c == '@') return read_attribute_ref(*this);
  if (c == '/') return read_absolute_path(*this);
  if (is_letter_byte(c) || c == '_') {
    if (!call_follows(*this)) return read_relative_path(*this);
    if (depth >= kMaxExprNesting) return unusable_byte();
    return read_call(*this);
  }
  if (c == '.') return read_dot(*this);
  return unusable_byte();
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
