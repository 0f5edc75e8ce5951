#include "scan/block_bits_x86.h"

#ifdef BRINDLEX_SCAN_X86

#include <immintrin.h>

// The classifiers find < > " ' by equality, 16, 32 or 64 bytes at a time. The
// SSE2 one (which has no byte shuffle) finds name bytes with compares:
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
  const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));  // upper case to lower
  const __m128i letter = sse2_at_most(_mm_sub_epi8(folded, _mm_set1_epi8('a')), 25);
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

// The AVX2 classifier finds name bytes and blanks with two table lookups
// per byte (one by the low half, one by the high half of the byte, ANDed):
// each bit of the tables stands for one rectangle of the 16 x 16 grid of
// byte values, and the two classes are unions of such rectangles:
//   bit 0  high 8-F, any low        bytes from 0x80 up        name
//   bit 1  high 2, low D-E          - .                       name
//   bit 2  high 3, low 0-A          digits, :                 name
//   bit 3  high 4 or 6, low 1-F     A-O, a-o                  name
//   bit 4  high 5 or 7, low 0-A     P-Z, p-z                  name
//   bit 5  high 5, low F            _                         name
//   bit 6  high 0, low 9, A, D      tab, line feed, return    blank
//   bit 7  high 2, low 0            space                     blank
constexpr unsigned char kNameRectangles = 0x3F;
constexpr unsigned char kBlankRectangles = 0xC0;

BRINDLEX_AVX2 inline __m256i avx2_table(const unsigned char (&t)[16]) {
  const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  return _mm256_broadcastsi128_si256(half);
}

constexpr unsigned char kByLowHalf[16] = {
    0x95, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D,  // 0-7
    0x1D, 0x5D, 0x5D, 0x09, 0x09, 0x4B, 0x0B, 0x29,  // 8-F
};
constexpr unsigned char kByHighHalf[16] = {
    0x40, 0x00, 0x82, 0x04, 0x08, 0x30, 0x08, 0x10,  // 0-7
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,  // 8-F
};

BRINDLEX_AVX2 inline std::uint64_t avx2_mask(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

BRINDLEX_AVX2 inline std::uint64_t avx2_none_of(__m256i rectangles, unsigned char bits) {
  const __m256i in = _mm256_and_si256(rectangles, _mm256_set1_epi8(static_cast<char>(bits)));
  return avx2_mask(_mm256_cmpeq_epi8(in, _mm256_setzero_si256()));
}

BRINDLEX_AVX2 inline std::uint64_t avx2_equal(__m256i v, char c) {
  return avx2_mask(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)));
}

BRINDLEX_AVX2 inline void avx2_lane(const char* p, unsigned shift, __m256i by_low, __m256i by_high,
                                    BlockBits& out) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_and_si256(v, nibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
  const __m256i rectangles =
      _mm256_and_si256(_mm256_shuffle_epi8(by_low, low), _mm256_shuffle_epi8(by_high, high));
  const std::uint64_t lane = 0xFFFFFFFFull;
  out.bits[kLessThan] |= avx2_equal(v, '<') << shift;
  out.bits[kGreaterThan] |= avx2_equal(v, '>') << shift;
  out.bits[kDoubleQuote] |= avx2_equal(v, '"') << shift;
  out.bits[kSingleQuote] |= avx2_equal(v, '\'') << shift;
  out.bits[kNameByte] |= (~avx2_none_of(rectangles, kNameRectangles) & lane) << shift;
  out.bits[kSpaceByte] |= (~avx2_none_of(rectangles, kBlankRectangles) & lane) << shift;
}

#define BRINDLEX_AVX512 __attribute__((target("avx512f,avx512bw")))

// The same two lookups over a whole block at once; the compares give their
// masks straight, with no byte mask to gather.
BRINDLEX_AVX512 inline __m512i avx512_table(const unsigned char (&t)[16]) {
  // Copied four times over rather than broadcast: GCC 12's broadcast
  // intrinsic warns of an uninitialised operand.
  unsigned char wide[64];
  for (unsigned i = 0; i < 64; ++i) wide[i] = t[i % 16];
  return _mm512_loadu_si512(wide);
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
  const __m256i by_low = avx2_table(kByLowHalf);
  const __m256i by_high = avx2_table(kByHighHalf);
  for (std::size_t k = 0; k < blocks; ++k) {
    BlockBits block{};
    const char* p = data + k * kBlockBytes;
    avx2_lane(p, 0, by_low, by_high, block);
    avx2_lane(p + 32, 32, by_low, by_high, block);
    out[k] = block;
  }
}

BRINDLEX_AVX512 void classify_avx512(const char* data, std::size_t blocks, BlockBits* out) {
  const __m512i by_low = avx512_table(kByLowHalf);
  const __m512i by_high = avx512_table(kByHighHalf);
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  for (std::size_t k = 0; k < blocks; ++k) {
    const __m512i v = _mm512_loadu_si512(data + k * kBlockBytes);
    const __m512i low = _mm512_and_si512(v, nibble);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble);
    const __m512i rectangles =
        _mm512_and_si512(_mm512_shuffle_epi8(by_low, low), _mm512_shuffle_epi8(by_high, high));
    BlockBits& block = out[k];
    block.bits[kLessThan] = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('<'));
    block.bits[kGreaterThan] = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('>'));
    block.bits[kDoubleQuote] = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
    block.bits[kSingleQuote] = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\''));
    block.bits[kNameByte] = _mm512_test_epi8_mask(rectangles, _mm512_set1_epi8(kNameRectangles));
    block.bits[kSpaceByte] =
        _mm512_test_epi8_mask(rectangles, _mm512_set1_epi8(static_cast<char>(kBlankRectangles)));
  }
}

}  // namespace brindlex::scan

#endif
