/*
 * Scans text from front to back, passing over ASCII in blocks of 32 and 8 bytes and checking the
 * rest one sequence at a time. The first malformed sequence ends the scan with the offset of its
 * lead byte, so a column passes when the result equals its data size.
 */
#include "extract/utf8_check.h"

#include "extract/extracted_table.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brindlex::extract {

std::size_t first_invalid_utf8(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < size) {
#ifdef __SSE2__
    // Runs of ASCII, 32 bytes at a time: most text is.
    while (i + 32 <= size) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
      if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) break;
      i += 32;
    }
    // The blocks may end exactly at `size`; reading a lead byte there would run past the data.
    if (i == size) break;
#endif
    // Eight ASCII bytes at a time.
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    // The lead narrows the second byte only: E0 80 would be overlong, ED A0 a surrogate, F4 90
    // past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    // A sequence cut short by the end is malformed at its lead: E2 82 closing a 10-byte text gives
    // 8.
    if (i + length > size) return i;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return i;
    }
    i += length;
  }
  return size;
}

bool all_utf8(const ExtractedTable& table) {
  for (const StringColumn& column : table.columns) {
    if (first_invalid_utf8(column.data.data(), column.data.size()) != column.data.size()) return false;
  }
  return true;
}

}  // namespace brindlex::extract
