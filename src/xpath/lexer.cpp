/*
 * Cuts a query into tokens in one pass from left to right. tokenize drives it: it skips blanks,
 * has the Lexer read one token at its position, and repeats until the text ends. XPath reserves no
 * words, so whether "*" or "div" is an operator depends on the token before it, and the reader
 * therefore consults the tokens already produced as well as the characters ahead. Token text is a
 * view into the query, so the query must outlive the tokens. The first unusable byte ends the pass
 * through refuse, which must not return.
 */
#include "xpath/lexer.h"

#include <charconv>
#include <cmath>

#include "xpath/syntax_error.h"

namespace brindlex::xpath {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A preceding token after which "*" multiplies and a name is an operator.
bool ends_operand(const std::vector<Token>& tokens) {
  // At the start of the query no operand precedes, so "* * *" reads as a name test, a
  // multiplication and a name test.
  if (tokens.empty()) return false;
  switch (tokens.back().kind) {
    case TokenKind::At:
    case TokenKind::ColonColon:
    case TokenKind::LParen:
    case TokenKind::LBracket:
    case TokenKind::Comma:
    case TokenKind::Slash:
    case TokenKind::DoubleSlash:
    case TokenKind::Pipe:
    case TokenKind::Plus:
    case TokenKind::Minus:
    case TokenKind::Eq:
    case TokenKind::Ne:
    case TokenKind::Lt:
    case TokenKind::Le:
    case TokenKind::Gt:
    case TokenKind::Ge:
    case TokenKind::Multiply:
    case TokenKind::And:
    case TokenKind::Or:
    case TokenKind::Mod:
    case TokenKind::Div:
      return false;
    // What remains ends an operand, such as a name test, a number, ")" or "]". A new operator kind
    // has to join the list above, or a "*" after it would read as multiplication.
    default:
      return true;
  }
}

struct Lexer {
  std::string_view text;
  std::size_t pos = 0;
  std::vector<Token> tokens;

  // Gives a zero byte past the end, so lookahead such as at(end + 1) needs no bounds check.
  char at(std::size_t i) const { return i < text.size() ? text[i] : '\0'; }

  std::size_t skip_blanks(std::size_t i) const {
    while (i < text.size() && is_xpath_blank(text[i])) ++i;
    return i;
  }

  // Returns `i` itself when no name starts there; callers compare the two to detect a missing
  // name.
  std::size_t ncname_end(std::size_t i) const {
    if (i >= text.size() || !is_name_start_byte(text[i])) return i;
    ++i;
    while (i < text.size() && is_name_byte(text[i])) ++i;
    return i;
  }

  // Suits tokens whose text is exactly the bytes consumed. Literals and variables leave their
  // delimiters out of the text, so they push the token and set `pos` themselves.
  void add(TokenKind kind, std::size_t start, std::size_t end, double number = 0.0) {
    tokens.push_back(Token{kind, start, text.substr(start, end - start), number});
    pos = end;
  }

  void read_number(std::size_t start) {
    std::size_t i = start;
    while (is_digit(at(i))) ++i;
    // Digits are optional on either side of the point: "5." reads here, and so does ".5", which
    // read_token sends on only when a digit follows the dot.
    if (at(i) == '.') {
      ++i;
      while (is_digit(at(i))) ++i;
    }
    double value = 0.0;
    // from_chars reads the same digits in every locale; out of range it
    // leaves the value unset, so a huge literal reads as infinity.
    auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
    (void)end;
    if (error == std::errc::result_out_of_range) value = HUGE_VAL;
    add(TokenKind::Number, start, i, value);
  }

  void read_literal(std::size_t start) {
    const char quote = text[start];
    // Only the quote character that opened the literal closes it, and there is no escape. An empty
    // literal gives close = start + 1 and a text of length 0.
    const std::size_t close = text.find(quote, start + 1);
    if (close == std::string_view::npos) refuse(IssueKind::MissingQuote, start);
    tokens.push_back(Token{TokenKind::Literal, start, text.substr(start + 1, close - start - 1), 0.0});
    pos = close + 1;
  }

  // A name: an operator name, a function name, a node type, an axis name
  // or a name test, by what stands before and after it.
  void read_name(std::size_t start) {
    std::size_t end = ncname_end(start);
    // After an operand a word can only be an operator: in "div div div" the middle word divides
    // and the outer two are names. Digits are name bytes, so "6 div2" is refused at "div2".
    if (ends_operand(tokens)) {
      const std::string_view word = text.substr(start, end - start);
      TokenKind kind;
      if (word == "and") {
        kind = TokenKind::And;
      } else if (word == "or") {
        kind = TokenKind::Or;
      } else if (word == "mod") {
        kind = TokenKind::Mod;
      } else if (word == "div") {
        kind = TokenKind::Div;
      } else {
        refuse(IssueKind::UnknownOperator, start);
      }
      add(kind, start, end);
      return;
    }
    // "prefix:*" and "prefix:local": the colon binds only between name parts.
    if (at(end) == ':' && at(end + 1) != ':') {
      if (at(end + 1) == '*') {
        add(TokenKind::NameTest, start, end + 2);
        return;
      }
      const std::size_t local_end = ncname_end(end + 1);
      if (local_end == end + 1) refuse(IssueKind::UnexpectedByte, end);
      add(TokenKind::NameTest, start, local_end);
      return;
    }
    // Blanks may stand between a name and its "(" or "::". They are only looked past: the token
    // still ends with the name, and without a "(" even "text" is a plain name test.
    const std::size_t next = skip_blanks(end);
    const std::string_view word = text.substr(start, end - start);
    if (at(next) == '(') {
      const bool node_type = word == "comment" || word == "text" ||
                             word == "processing-instruction" || word == "node";
      add(node_type ? TokenKind::NodeType : TokenKind::FunctionName, start, end);
      return;
    }
    if (at(next) == ':' && at(next + 1) == ':') {
      add(TokenKind::AxisName, start, end);
      return;
    }
    add(TokenKind::NameTest, start, end);
  }

  void read_token() {
    const std::size_t start = pos;
    const char c = text[start];
    const char next = at(start + 1);
    switch (c) {
      case '(': return add(TokenKind::LParen, start, start + 1);
      case ')': return add(TokenKind::RParen, start, start + 1);
      case '[': return add(TokenKind::LBracket, start, start + 1);
      case ']': return add(TokenKind::RBracket, start, start + 1);
      case '@': return add(TokenKind::At, start, start + 1);
      case ',': return add(TokenKind::Comma, start, start + 1);
      case '|': return add(TokenKind::Pipe, start, start + 1);
      case '+': return add(TokenKind::Plus, start, start + 1);
      case '-': return add(TokenKind::Minus, start, start + 1);
      case '=': return add(TokenKind::Eq, start, start + 1);
      case '"':
      case '\'':
        return read_literal(start);
      case '.':
        if (next == '.') return add(TokenKind::DotDot, start, start + 2);
        if (is_digit(next)) return read_number(start);
        return add(TokenKind::Dot, start, start + 1);
      case ':':
        if (next == ':') return add(TokenKind::ColonColon, start, start + 2);
        break;
      case '/':
        if (next == '/') return add(TokenKind::DoubleSlash, start, start + 2);
        return add(TokenKind::Slash, start, start + 1);
      case '!':
        if (next == '=') return add(TokenKind::Ne, start, start + 2);
        break;
      case '<':
        if (next == '=') return add(TokenKind::Le, start, start + 2);
        return add(TokenKind::Lt, start, start + 1);
      case '>':
        if (next == '=') return add(TokenKind::Ge, start, start + 2);
        return add(TokenKind::Gt, start, start + 1);
      case '*':
        return add(ends_operand(tokens) ? TokenKind::Multiply : TokenKind::NameTest, start, start + 1);
      case '$': {
        std::size_t end = ncname_end(start + 1);
        if (end == start + 1) refuse(IssueKind::UnexpectedByte, start);
        // The colon joins only when a name part follows directly, so "$a:b" has the text "a:b"
        // while "$a::b" stops after "a".
        if (at(end) == ':' && is_name_start_byte(at(end + 1))) end = ncname_end(end + 1);
        tokens.push_back(Token{TokenKind::Variable, start, text.substr(start + 1, end - start - 1), 0.0});
        pos = end;
        return;
      }
      default:
        if (is_digit(c)) return read_number(start);
        if (is_name_start_byte(c)) return read_name(start);
        break;
    }
    // The breaks above lead here, for instance for a lone ":" or "!".
    refuse(IssueKind::UnexpectedByte, start);
  }
};

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  Lexer lexer{text, 0, {}};
  // Each read_token call either moves `pos` forward or throws, so the loop ends.
  for (;;) {
    lexer.pos = lexer.skip_blanks(lexer.pos);
    if (lexer.pos >= text.size()) break;
    lexer.read_token();
  }
  // The End token lets the parser peek without checking for the end of the list, and its offset
  // places problems caused by text that stops too early.
  lexer.tokens.push_back(Token{TokenKind::End, text.size(), text.substr(text.size()), 0.0});
  return lexer.tokens;
}

}  // namespace brindlex::xpath
