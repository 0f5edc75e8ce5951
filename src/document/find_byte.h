// Searching text for one byte, tuned for hits that are usually near.
#pragma once

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brindlex {

// First `c` in [from, end), or end. Most hits are near (short text runs,
// short values, the next tag a few bytes on), so one block of 16 bytes is
// tried inline before the call.
inline const char* find_byte(const char* from, const char* end, char c) {
  if (from >= end) return end;
#ifdef __SSE2__
  if (end - from >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
    if (hits != 0) return from + __builtin_ctz(hits);
    from += 16;
  }
#endif
  const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace brindlex
