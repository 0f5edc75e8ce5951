#include "python/utf8_encode.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "document/node_table.h"

namespace brindlex::python {
namespace {

// Copies the leading all-ASCII blocks of 16 units as bytes; returns how many
// units it took. Stops at the first block holding a unit of 0x80 or more,
// which the caller then encodes one unit at a time.
std::size_t copy_ascii_blocks(const Py_UCS1* in, std::size_t n, char* out) {
  std::size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (_mm_movemask_epi8(v) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
  }
#else
  (void)in, (void)n, (void)out;
#endif
  return i;
}

std::size_t copy_ascii_blocks(const Py_UCS2* in, std::size_t n, char* out) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 16 <= n; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    __m128i wide = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#else
  (void)in, (void)n, (void)out;
#endif
  return i;
}

std::size_t copy_ascii_blocks(const Py_UCS4* in, std::size_t n, char* out) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
  for (; i + 16 <= n; i += 16) {
    const __m128i* p = reinterpret_cast<const __m128i*>(in + i);
    __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
    __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
    __m128i wide = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(wide, _mm_setzero_si128())) != 0xFFFF) break;
    // Every unit is below 0x80, so neither narrowing saturates.
    __m128i low = _mm_packs_epi32(a, b), top = _mm_packs_epi32(c, d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, top));
  }
#else
  (void)in, (void)n, (void)out;
#endif
  return i;
}

// Code units of one str kind, encoded; returns the end of the output or
// nullptr on a surrogate.
template <typename Unit>
char* encode_units(const Unit* in, std::size_t n, char* out) {
  std::size_t i = 0;
  while (i < n) {
    // Long runs of ASCII go sixteen units at a time.
    std::size_t ascii = copy_ascii_blocks(in + i, n - i, out);
    i += ascii;
    out += ascii;
    if (i == n) break;
    // Shorter runs go four units at a time.
    if (i + 4 <= n && (in[i] | in[i + 1] | in[i + 2] | in[i + 3]) < 0x80) {
      out[0] = static_cast<char>(in[i]);
      out[1] = static_cast<char>(in[i + 1]);
      out[2] = static_cast<char>(in[i + 2]);
      out[3] = static_cast<char>(in[i + 3]);
      out += 4;
      i += 4;
      continue;
    }
    std::uint32_t c = in[i++];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return nullptr;
    } else if (c < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (c >> 18));
      *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool encode_utf8(PyObject* str, ByteBuffer& out) {
  std::size_t n = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
  int kind = PyUnicode_KIND(str);
  const void* data = PyUnicode_DATA(str);
  if (PyUnicode_IS_ASCII(str)) {
    check_source_size(n);
    out.reserve(n);
    out.append(static_cast<const char*>(data), n);
    return true;
  }
  // Worst case bytes per unit: 2 for one-byte kinds, 3 for two-byte kinds
  // (surrogates excluded), 4 otherwise. Only the pages written get touched.
  std::size_t bound = n * static_cast<std::size_t>(kind == PyUnicode_1BYTE_KIND ? 2 : kind == PyUnicode_2BYTE_KIND ? 3 : 4);
  ByteBuffer buffer;
  buffer.reserve(bound);
  char* begin = buffer.data();
  char* end = nullptr;
  if (kind == PyUnicode_1BYTE_KIND) {
    end = encode_units(static_cast<const Py_UCS1*>(data), n, begin);
  } else if (kind == PyUnicode_2BYTE_KIND) {
    end = encode_units(static_cast<const Py_UCS2*>(data), n, begin);
  } else {
    end = encode_units(static_cast<const Py_UCS4*>(data), n, begin);
  }
  if (end == nullptr) return false;
  buffer.resize_uninitialized(static_cast<std::size_t>(end - begin));
  check_source_size(buffer.size());
  out = std::move(buffer);
  return true;
}

}  // namespace brindlex::python
