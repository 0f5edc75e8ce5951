// Comparing short runs of bytes, such as names, without a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brindlex {

// Whether the first and the last word of two n-byte runs agree; with n
// between sizeof(Word) and twice that, the two words cover every byte.
template <typename Word>
bool same_end_words(const char* a, const char* b, std::size_t n) {
  Word a_head, b_head, a_tail, b_tail;
  std::memcpy(&a_head, a, sizeof(Word));
  std::memcpy(&b_head, b, sizeof(Word));
  std::memcpy(&a_tail, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b_tail, b + n - sizeof(Word), sizeof(Word));
  return ((a_head ^ b_head) | (a_tail ^ b_tail)) == 0;
}

// Whether n bytes at `a` and at `b` are equal. Names are short: they are
// compared with a few overlapping word loads, all inside both runs, rather
// than by a call to memcmp for every record a scan looks at.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return same_end_words<std::uint64_t>(a, b, n);
  if (n >= 4) return same_end_words<std::uint32_t>(a, b, n);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace brindlex
