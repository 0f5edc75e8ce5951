#include "python/utf8_encode.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "document/node_table.h"
#include "python/two_threads.h"

namespace brindlex::python {
namespace {

namespace py = pybind11;

// Encoding is bound by reading the str from memory. Strings of a few million
// units mostly still sit in cache from their making, and one thread encodes
// them as fast as two; larger ones encode about 40% faster in two halves.
constexpr std::size_t kParallelMinUnits = std::size_t{1} << 22;

// When the 16 units at `in` are all ASCII, stores them as 16 bytes at `out`
// and returns true.
inline bool copy_ascii_block(const Py_UCS1* in, char* out) {
#ifdef __SSE2__
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if (_mm_movemask_epi8(v) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  return true;
#else
  (void)in, (void)out;
  return false;
#endif
}

inline bool copy_ascii_block(const Py_UCS2* in, char* out) {
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  __m128i wide = _mm_and_si128(_mm_or_si128(a, b), high);
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
  return true;
#else
  (void)in, (void)out;
  return false;
#endif
}

inline bool copy_ascii_block(const Py_UCS4* in, char* out) {
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
  const __m128i* p = reinterpret_cast<const __m128i*>(in);
  __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
  __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
  __m128i wide = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), high);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(wide, _mm_setzero_si128())) != 0xFFFF) return false;
  // Every unit is below 0x80, so neither narrowing saturates.
  __m128i low = _mm_packs_epi32(a, b), top = _mm_packs_epi32(c, d);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, top));
  return true;
#else
  (void)in, (void)out;
  return false;
#endif
}

inline bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

inline std::size_t utf8_length(std::uint32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the utf8_length(c) bytes of one code point (not a surrogate).
inline void put_code_point(std::uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
  }
}

template <typename Unit>
bool ascii4(const Unit* in) {
  return (in[0] | in[1] | in[2] | in[3]) < 0x80;
}

// Code units of one str kind, encoded from `out` onwards; returns the end
// of the output, or nullptr on a surrogate.
template <typename Unit>
char* encode_units(const Unit* in, std::size_t n, char* out) {
  std::size_t i = 0;
  while (i < n) {
    // Long runs of ASCII go sixteen units at a time, shorter ones four.
    while (i + 16 <= n && copy_ascii_block(in + i, out)) {
      i += 16;
      out += 16;
    }
    if (i == n) break;
    if (i + 4 <= n && ascii4(in + i)) {
      for (int k = 0; k < 4; ++k) out[k] = static_cast<char>(in[i + k]);
      out += 4;
      i += 4;
      continue;
    }
    std::uint32_t c = in[i++];
    if (is_surrogate(c)) return nullptr;
    put_code_point(c, out);
    out += utf8_length(c);
  }
  return out;
}

// The same, written backwards so that the output ends at `out_end`; returns
// where it begins, or nullptr on a surrogate.
template <typename Unit>
char* encode_units_backward(const Unit* in, std::size_t n, char* out_end) {
  std::size_t i = n;  // units [0, i) are still to encode
  while (i > 0) {
    while (i >= 16 && copy_ascii_block(in + i - 16, out_end - 16)) {
      i -= 16;
      out_end -= 16;
    }
    if (i == 0) break;
    if (i >= 4 && ascii4(in + i - 4)) {
      for (int k = 0; k < 4; ++k) out_end[k - 4] = static_cast<char>(in[i - 4 + k]);
      out_end -= 4;
      i -= 4;
      continue;
    }
    std::uint32_t c = in[--i];
    if (is_surrogate(c)) return nullptr;
    out_end -= utf8_length(c);
    put_code_point(c, out_end);
  }
  return out_end;
}

template <typename Unit>
bool encode_kind(const Unit* in, std::size_t n, EncodedText& out) {
  // Worst case bytes per unit: 2 for one-byte kinds, 3 for two-byte kinds
  // (surrogates excluded), 4 otherwise. Only the pages written get touched.
  constexpr std::size_t per_unit = sizeof(Unit) == 1 ? 2 : sizeof(Unit) == 2 ? 3 : 4;
  ByteBuffer buffer;
  buffer.reserve(n * per_unit);
  char* begin = buffer.data();
  char* end = nullptr;
  if (n >= kParallelMinUnits && usable_cpus() >= 2) {
    // The first half ends exactly where the second begins, wherever the
    // lengths of their encodings fall.
    const std::size_t half = n / 2;
    char* joint = buffer.data() + half * per_unit;
    UnlockedSection unlocked;  // the str is immutable and held by the caller
    run_both([&] { begin = encode_units_backward(in, half, joint); },
             [&] { end = encode_units(in + half, n - half, joint); });
    if (begin == nullptr) return false;
  } else {
    end = encode_units(in, n, begin);
  }
  if (end == nullptr) return false;
  buffer.resize_uninitialized(static_cast<std::size_t>(end - buffer.data()));
  out.offset = static_cast<std::size_t>(begin - buffer.data());
  out.size = static_cast<std::size_t>(end - begin);
  check_source_size(out.size);
  out.buffer = std::move(buffer);
  return true;
}

}  // namespace

bool encode_utf8(PyObject* str, EncodedText& out) {
  std::size_t n = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
  const void* data = PyUnicode_DATA(str);
  if (PyUnicode_IS_ASCII(str)) {
    check_source_size(n);
    out.buffer.reserve(n);
    out.buffer.append(static_cast<const char*>(data), n);
    out.offset = 0;
    out.size = n;
    return true;
  }
  switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND:
      return encode_kind(static_cast<const Py_UCS1*>(data), n, out);
    case PyUnicode_2BYTE_KIND:
      return encode_kind(static_cast<const Py_UCS2*>(data), n, out);
    default:
      return encode_kind(static_cast<const Py_UCS4*>(data), n, out);
  }
}

}  // namespace brindlex::python
