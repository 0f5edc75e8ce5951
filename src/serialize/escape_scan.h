// The escaping loop itself, shared by the escape functions and the writer's
// walk, which inlines it: most values need no replacement at all, and a
// call per text node would cost more than scanning it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "serialize/output_text.h"
#include "serialize/reference.h"

namespace brindlex {

// The bytes each escaper stops at, and what it writes for them. '&' is
// handled apart because of references.
struct TextBytes {
  static constexpr char kSpecial[3] = {'&', '<', '>'};
  static const char* replacement(char c) { return c == '<' ? "&lt;" : "&gt;"; }
};

struct AttributeBytes {
  static constexpr char kSpecial[4] = {'&', '<', '"', '\''};
  static const char* replacement(char c) {
    return c == '<' ? "&lt;" : c == '"' ? "&quot;" : "&apos;";
  }
};

template <class Bytes>
constexpr std::array<bool, 256> make_special_table() {
  std::array<bool, 256> table{};
  for (char c : Bytes::kSpecial) table[static_cast<unsigned char>(c)] = true;
  return table;
}

template <class Bytes>
inline constexpr std::array<bool, 256> kSpecialTable = make_special_table<Bytes>();

// Whether any byte of the word is one the escaper must look at: a zero byte
// test on the word XORed with each special byte repeated (exact as a yes/no).
template <class Bytes, class Word>
bool word_has_special(Word word) {
  constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
  constexpr Word kHighBits = kOnes * 0x80;
  Word found = 0;
  for (char c : Bytes::kSpecial) {
    Word x = word ^ (kOnes * static_cast<unsigned char>(c));
    found |= (x - kOnes) & ~x & kHighBits;
  }
  return found != 0;
}

template <class Word>
Word load_word(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether the 4 to 15 bytes of [p, end) are all ordinary, read as two
// overlapping words rather than byte by byte: most values are short and
// need nothing replaced.
template <class Bytes>
bool short_run_is_ordinary(const char* p, const char* end) {
  if (end - p >= 8) {
    return !word_has_special<Bytes>(load_word<std::uint64_t>(p)) &&
           !word_has_special<Bytes>(load_word<std::uint64_t>(end - 8));
  }
  return !word_has_special<Bytes>(load_word<std::uint32_t>(p)) &&
         !word_has_special<Bytes>(load_word<std::uint32_t>(end - 4));
}

#ifdef __SSE2__
template <class Bytes>
unsigned special_mask(const char* p) {
  __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hits = _mm_setzero_si128();
  for (char c : Bytes::kSpecial) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// First byte in [p, end) that the escaper must look at, or end.
template <class Bytes>
const char* find_special(const char* p, const char* end) {
#ifdef __SSE2__
  if (end - p >= 16) {
    while (end - p >= 16) {
      unsigned mask = special_mask<Bytes>(p);
      if (mask != 0) return p + __builtin_ctz(mask);
      p += 16;
    }
    if (p == end) return end;
    // One last load that ends at `end`; the bytes it shares with the loop's
    // loads are known to be ordinary.
    unsigned mask = special_mask<Bytes>(end - 16);
    return mask != 0 ? end - 16 + __builtin_ctz(mask) : end;
  }
#endif
  if (end - p >= 4 && end - p < 16 && short_run_is_ordinary<Bytes>(p, end)) return end;
  while (p < end && !kSpecialTable<Bytes>[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Copies runs of ordinary bytes (and well-formed references) in one append
// each; only replaced bytes break a run.
template <class Bytes>
void append_escaped(OutputText& out, const char* data, std::size_t size) {
  if (size == 0) return;
  const char* end = data + size;
  const char* run = data;
  const char* p = data;
  for (;;) {
    p = find_special<Bytes>(p, end);
    if (p == end) break;
    if (*p == '&') {
      std::size_t reference = reference_length(p, end);
      if (reference != 0) {
        p += reference;
        continue;
      }
    }
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(*p == '&' ? "&amp;" : Bytes::replacement(*p));
    run = ++p;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

}  // namespace brindlex
