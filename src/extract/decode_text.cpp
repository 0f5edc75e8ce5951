#include "extract/decode_text.h"

#include <cstdint>
#include <cstring>

namespace brindlex::extract {
namespace {

// kKeep leaves tabs and LFs alone, but a CR or CRLF still becomes one LF.
enum class Whitespace { kKeep, kToSpace };

// These bytes end a copied run. The memchr tests at the top of append_processed must look for the
// same set, or a value would be copied whole with such a byte still in it.
bool is_special(char c, bool references, Whitespace ws) {
  if (c == '\r') return true;
  if (references && c == '&') return true;
  return ws == Whitespace::kToSpace && (c == '\n' || c == '\t');
}

constexpr std::size_t kShortValue = 32;

bool has_special(const char* p, const char* end, bool references, Whitespace ws) {
  // No special byte is above '&'.
  for (; p < end; ++p) {
    if (static_cast<unsigned char>(*p) <= '&' && is_special(*p, references, ws)) return true;
  }
  return false;
}

// Rejects zero and most control codes, the surrogate range, which has no UTF-8 form, and anything
// past the last code point.
bool allowed_in_xml(std::uint32_t code) {
  if (code == 0x9 || code == 0xA || code == 0xD) return true;
  if (code < 0x20) return false;
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  if (code == 0xFFFE || code == 0xFFFF) return false;
  return code <= 0x10FFFF;
}

// Expects a code already passed by allowed_in_xml; the four-byte form relies on its upper bound.
// For example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(ByteBuffer& out, std::uint32_t code) {
  char bytes[4];
  std::size_t n;
  if (code < 0x80) {
    bytes[0] = static_cast<char>(code);
    n = 1;
  } else if (code < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (code >> 6));
    bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    n = 2;
  } else if (code < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (code >> 12));
    bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (code >> 18));
    bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
    n = 4;
  }
  out.append(bytes, n);
}

// The code point of "&#...;" or "&#x...;" whose body (between "&#" and ";")
// is [begin, end); false when malformed or not allowed.
bool read_character_reference(const char* begin, const char* end, std::uint32_t& code) {
  int base = 10;
  // Only a lowercase x marks hexadecimal; with "X" the base stays 10 and the digit loop refuses
  // it.
  if (begin < end && *begin == 'x') {
    base = 16;
    ++begin;
  }
  // "&#;" never gets here, but "&#x;" does, with no digits left.
  if (begin == end) return false;
  std::uint32_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    std::uint32_t digit;
    if (*p >= '0' && *p <= '9') {
      digit = static_cast<std::uint32_t>(*p - '0');
    } else if (base == 16 && *p >= 'a' && *p <= 'f') {
      digit = static_cast<std::uint32_t>(*p - 'a' + 10);
    } else if (base == 16 && *p >= 'A' && *p <= 'F') {
      digit = static_cast<std::uint32_t>(*p - 'A' + 10);
    } else {
      return false;
    }
    value = value * static_cast<std::uint32_t>(base) + digit;
    // Tested after every digit so that value cannot wrap: the largest value kept, 0x10FFFF, times
    // 16 plus 15 still fits in 32 bits.
    if (value > 0x10FFFF) return false;
  }
  if (!allowed_in_xml(value)) return false;
  code = value;
  return true;
}

// Decodes the reference starting at `amp` when it is one; returns the byte
// after it, or `amp` itself when it is kept as written.
const char* decode_reference(ByteBuffer& out, const char* amp, const char* end) {
  // Longest reference worth reading: "&#x10FFFF;" and a few leading zeros.
  constexpr std::ptrdiff_t kLongest = 16;
  // The bound counts the '&' itself and keeps the search short for each bare ampersand, however
  // long the text after it is.
  const char* limit = end - amp > kLongest ? amp + kLongest : end;
  const char* semi = static_cast<const char*>(std::memchr(amp + 1, ';', static_cast<std::size_t>(limit - amp - 1)));
  if (semi == nullptr) return amp;
  const char* name = amp + 1;
  const std::size_t length = static_cast<std::size_t>(semi - name);
  if (length >= 2 && name[0] == '#') {
    std::uint32_t code;
    if (!read_character_reference(name + 1, semi, code)) return amp;
    append_utf8(out, code);
    return semi + 1;
  }
  static constexpr struct {
    const char* name;
    std::size_t length;
    char replacement;
  } kEntities[] = {{"lt", 2, '<'}, {"gt", 2, '>'}, {"amp", 3, '&'}, {"quot", 4, '"'}, {"apos", 4, '\''}};
  for (const auto& entity : kEntities) {
    // Lengths are compared first, so memcmp stays inside both names; matching is case-sensitive.
    if (length == entity.length && std::memcmp(name, entity.name, length) == 0) {
      out.append(&entity.replacement, 1);
      return semi + 1;
    }
  }
  return amp;
}

void append_processed(ByteBuffer& out, const char* text, std::size_t size, bool references,
                      Whitespace ws) {
  if (size == 0) return;
  const char* end = text + size;
  // Most values hold nothing to change: copy them in one go. Short ones
  // (most cells) are looked through once, byte by byte, rather than by a
  // library search per special byte.
  if (size <= kShortValue ? !has_special(text, end, references, ws)
                          : std::memchr(text, '\r', size) == nullptr &&
                                (!references || std::memchr(text, '&', size) == nullptr) &&
                                (ws == Whitespace::kKeep || (std::memchr(text, '\n', size) == nullptr &&
                                                             std::memchr(text, '\t', size) == nullptr))) {
    out.append(text, size);
    return;
  }
  const char* p = text;
  const char* run = p;
  while (p < end) {
    if (!is_special(*p, references, ws)) {
      ++p;
      continue;
    }
    out.append(run, static_cast<std::size_t>(p - run));
    const char c = *p;
    if (c == '&') {
      const char* after = decode_reference(out, p, end);
      if (after == p) {
        out.append(p, 1);
        ++p;
      } else {
        p = after;
      }
    } else {
      // A line end (CRLF counts as one), or a tab or LF of an attribute value.
      if (c == '\r' && p + 1 < end && p[1] == '\n') ++p;
      const char replacement = ws == Whitespace::kToSpace ? ' ' : '\n';
      out.append(&replacement, 1);
      ++p;
    }
    run = p;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

}  // namespace

void append_decoded_text(ByteBuffer& out, const char* text, std::size_t size) {
  append_processed(out, text, size, true, Whitespace::kKeep);
}

void append_decoded_attribute(ByteBuffer& out, const char* text, std::size_t size) {
  append_processed(out, text, size, true, Whitespace::kToSpace);
}

// With references off, '&' is an ordinary byte, so "&amp;" in CDATA keeps all five characters.
void append_normalised_line_ends(ByteBuffer& out, const char* text, std::size_t size) {
  append_processed(out, text, size, false, Whitespace::kKeep);
}

}  // namespace brindlex::extract
