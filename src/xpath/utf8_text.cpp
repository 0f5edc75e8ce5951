/*
 * Splits and counts UTF-8 text by its byte patterns alone: a byte of the form 10xxxxxx belongs to
 * the character before it.
 */
#include "xpath/utf8_text.h"

namespace brindlex::xpath {
namespace {

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t character_count(std::string_view s) {
  std::size_t count = 0;
  for (char c : s) count += continues_character(c) ? 0 : 1;
  return count;
}

std::vector<std::string_view> characters(std::string_view s) {
  std::vector<std::string_view> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // The first byte is taken unchecked, so each piece is non-empty and the loop advances.
    std::size_t j = i + 1;
    while (j < s.size() && continues_character(s[j])) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace brindlex::xpath
