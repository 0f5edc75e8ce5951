#include "scan/block_bits_x86.h"

#ifdef BRINDLEX_SCAN_X86

#include <immintrin.h>

// Both classifiers compute the same six classes with the same compares, one
// 16- or 32-byte lane at a time:
//   letters   (byte | 0x20) - 'a' <= 25, unsigned (min_epu8 tells "<=")
//   digits    byte - '0' <= 9, unsigned
//   - . _ :   equality
//   0x80 up   the byte's own top bit, which movemask reads
// The tests hold both to the portable table, byte value by byte value.

namespace brindlex::scan {
namespace {

inline __m128i sse2_at_most(__m128i offset, char limit) {
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(limit)), offset);
}

inline __m128i sse2_is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

inline void sse2_lane(const char* p, unsigned shift, BlockBits& out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i letter = sse2_at_most(_mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a')), 25);
  const __m128i digit = sse2_at_most(_mm_sub_epi8(v, _mm_set1_epi8('0')), 9);
  const __m128i punct = _mm_or_si128(_mm_or_si128(sse2_is(v, '-'), sse2_is(v, '.')),
                                     _mm_or_si128(sse2_is(v, '_'), sse2_is(v, ':')));
  const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(punct, v));
  const __m128i space = _mm_or_si128(_mm_or_si128(sse2_is(v, ' '), sse2_is(v, '\t')),
                                     _mm_or_si128(sse2_is(v, '\n'), sse2_is(v, '\r')));
  auto put = [&](unsigned c, __m128i m) {
    out.bits[c] |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m))) << shift;
  };
  put(kLessThan, sse2_is(v, '<'));
  put(kGreaterThan, sse2_is(v, '>'));
  put(kDoubleQuote, sse2_is(v, '"'));
  put(kSingleQuote, sse2_is(v, '\''));
  put(kNameByte, name);
  put(kSpaceByte, space);
}

#define BRINDLEX_AVX2 __attribute__((target("avx2")))

BRINDLEX_AVX2 inline __m256i avx2_at_most(__m256i offset, char limit) {
  return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(limit)), offset);
}

BRINDLEX_AVX2 inline __m256i avx2_is(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

BRINDLEX_AVX2 inline std::uint64_t avx2_mask(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

BRINDLEX_AVX2 inline void avx2_lane(const char* p, unsigned shift, BlockBits& out) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i letter =
      avx2_at_most(_mm256_sub_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a')), 25);
  const __m256i digit = avx2_at_most(_mm256_sub_epi8(v, _mm256_set1_epi8('0')), 9);
  const __m256i punct = _mm256_or_si256(_mm256_or_si256(avx2_is(v, '-'), avx2_is(v, '.')),
                                        _mm256_or_si256(avx2_is(v, '_'), avx2_is(v, ':')));
  const __m256i name = _mm256_or_si256(_mm256_or_si256(letter, digit), _mm256_or_si256(punct, v));
  const __m256i space = _mm256_or_si256(_mm256_or_si256(avx2_is(v, ' '), avx2_is(v, '\t')),
                                        _mm256_or_si256(avx2_is(v, '\n'), avx2_is(v, '\r')));
  out.bits[kLessThan] |= avx2_mask(avx2_is(v, '<')) << shift;
  out.bits[kGreaterThan] |= avx2_mask(avx2_is(v, '>')) << shift;
  out.bits[kDoubleQuote] |= avx2_mask(avx2_is(v, '"')) << shift;
  out.bits[kSingleQuote] |= avx2_mask(avx2_is(v, '\'')) << shift;
  out.bits[kNameByte] |= avx2_mask(name) << shift;
  out.bits[kSpaceByte] |= avx2_mask(space) << shift;
}

}  // namespace

void classify_sse2(const char* data, std::size_t blocks, BlockBits* out) {
  for (std::size_t k = 0; k < blocks; ++k) {
    BlockBits block{};
    const char* p = data + k * kBlockBytes;
    for (unsigned lane = 0; lane < 4; ++lane) sse2_lane(p + 16 * lane, 16 * lane, block);
    out[k] = block;
  }
}

BRINDLEX_AVX2 void classify_avx2(const char* data, std::size_t blocks, BlockBits* out) {
  for (std::size_t k = 0; k < blocks; ++k) {
    BlockBits block{};
    const char* p = data + k * kBlockBytes;
    avx2_lane(p, 0, block);
    avx2_lane(p + 32, 32, block);
    out[k] = block;
  }
}

}  // namespace brindlex::scan

#endif
