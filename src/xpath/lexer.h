// The tokens of an expression, with the rules that tell an operator from a
// name test and a function name from a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brindlex::xpath {

enum class TokenKind : std::uint8_t {
  End,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Dot,
  DotDot,
  At,
  Comma,
  ColonColon,
  Slash,
  DoubleSlash,
  Pipe,
  Plus,
  Minus,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Multiply,      // "*" where an operator stands
  And,
  Or,
  Mod,
  Div,
  FunctionName,  // a name followed by "("
  NodeType,      // comment, text, processing-instruction or node, followed by "("
  AxisName,      // a name followed by "::"
  NameTest,      // "*", "prefix:*" or a name
  Literal,       // `text` excludes the quotes
  Number,
  Variable,      // `text` excludes the "$"
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::size_t start = 0;  // byte offset of the token in the query
  std::string_view text;
  double number = 0.0;
};

// Blanks between tokens: space, tab, carriage return and line feed.
inline bool is_xpath_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that may start and continue a name. Every byte of a multi-byte
// UTF-8 character counts as a name byte, so names in any script read whole.
inline bool is_name_start_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

inline bool is_name_byte(char c) {
  return is_name_start_byte(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The tokens of `text`, ending with an End token at its end. Throws
// SyntaxError for a character that starts no token or an unclosed literal.
std::vector<Token> tokenize(std::string_view text);

}  // namespace brindlex::xpath
