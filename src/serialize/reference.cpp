#include "serialize/reference.h"

namespace brindlex {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_name_start(char c) { return is_ascii_letter(c) || c == '_' || c == ':'; }
bool is_name_byte(char c) {
  return is_name_start(c) || is_decimal_digit(c) || c == '-' || c == '.';
}

// Length from `at` through the ';' that ends a run of at least one byte
// accepted by `accept` starting at `from`, or 0.
template <class Accept>
std::size_t through_semicolon(const char* at, const char* from, const char* end, Accept accept) {
  const char* p = from;
  while (p < end && accept(*p)) ++p;
  if (p == from || p == end || *p != ';') return 0;
  return static_cast<std::size_t>(p + 1 - at);
}

}  // namespace

std::size_t reference_length(const char* at, const char* end) {
  const char* p = at + 1;
  if (p == end) return 0;
  if (*p != '#') {
    // The first name byte is checked alone; the rest may also be digits,
    // '-' or '.'.
    if (!is_name_start(*p)) return 0;
    return through_semicolon(at, p, end, is_name_byte);
  }
  ++p;
  if (p < end && *p == 'x') return through_semicolon(at, p + 1, end, is_hex_digit);
  return through_semicolon(at, p, end, is_decimal_digit);
}

}  // namespace brindlex
