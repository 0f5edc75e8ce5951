// Byte tests shared by the two query parsers. Letters and digits are the
// ASCII ones (what the C locale gives), whatever locale the host process
// has set, so a query parses the same way everywhere.
#pragma once

namespace brindlex::xpath {

inline bool is_digit_byte(char c) { return c >= '0' && c <= '9'; }

inline bool is_letter_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool is_alnum_byte(char c) { return is_letter_byte(c) || is_digit_byte(c); }

// Blanks inside predicate expressions.
inline bool is_expr_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Blanks between the steps of a location path: a line feed is not one.
inline bool is_path_blank(char c) { return c == ' ' || c == '\t'; }

// Name bytes of steps, attribute references and function names, in a
// branch and inside predicates alike.
inline bool is_step_name_byte(char c) {
  return is_alnum_byte(c) || c == '-' || c == ':' || c == '_' || c == '.';
}

}  // namespace brindlex::xpath
