// Byte-by-byte searches over markup: the grammar (scan/markup_grammar.h)
// reads document type declarations with them, the record scanner the name
// of a start tag cut off at the end, the writer's layout check blanks, and
// the tests' reference parser is built on them.
#pragma once

#include <cstddef>
#include <cstring>

#include "document/char_class.h"
#include "document/find_byte.h"

namespace brindlex {

// First byte at or after `p` that is not white space, or `end`.
inline const char* skip_spaces(const char* p, const char* end) {
  while (p < end && has_class(*p, kSpaceBit)) ++p;
  return p;
}

// One past the name that starts at `p` (or `p` itself when none does), or `end`.
inline const char* scan_name(const char* p, const char* end) {
  while (p < end && has_class(*p, kNameCharBit)) ++p;
  return p;
}

// First occurrence of the string literal `marker` in [from, end), or end.
// Its length is known here, so the bytes after the first are compared
// inline: the search runs once per comment, instruction and CDATA section.
template <std::size_t kSize>
inline const char* find_marker(const char* from, const char* end, const char (&marker)[kSize]) {
  constexpr std::size_t n = kSize - 1;
  while (static_cast<std::size_t>(end - from) >= n) {
    const char* last_start = end - (n - 1);
    const char* hit = find_byte(from, last_start, marker[0]);
    if (hit == last_start) return end;
    if (std::memcmp(hit + 1, marker + 1, n - 1) == 0) return hit;
    from = hit + 1;
  }
  return end;
}

// Whether the "<!" whose "!" is at `p` opens a document type declaration.
inline bool opens_doctype(const char* p, const char* end) {
  return end - p >= 8 && (std::memcmp(p + 1, "DOCTYPE", 7) == 0 || std::memcmp(p + 1, "doctype", 7) == 0);
}

// One past the ">" that ends the document type declaration at `p`, the
// brackets of an internal subset counted; nullptr when the text ends first.
inline const char* past_doctype(const char* p, const char* end) {
  long brackets = 0;
  for (const char* q = p; q < end; ++q) {
    if (*q == '[') {
      ++brackets;
    } else if (*q == ']') {
      if (brackets > 0) --brackets;
    } else if (*q == '>' && brackets == 0) {
      return q + 1;
    }
  }
  return nullptr;
}

}  // namespace brindlex
