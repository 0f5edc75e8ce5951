#include "python/utf8_decode.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brindlex::python {
namespace {

// Below this size the interpreter's own decoder is as fast and the object
// too small for its memory to matter.
constexpr std::size_t kOwnDecoderMinBytes = 4096;

using Byte = unsigned char;

// Number of ASCII bytes at the start of [p, end).
std::size_t ascii_run(const Byte* p, const Byte* end) {
  const Byte* start = p;
#ifdef __SSE2__
  while (end - p >= 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    if (mask != 0) return static_cast<std::size_t>(p - start) + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && *p < 0x80) ++p;
  return static_cast<std::size_t>(p - start);
}

bool is_continuation(Byte b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed multi-byte sequence at p (2 to 4), with its
// code point in `code`; 0 when the bytes there are not well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
int multibyte_sequence(const Byte* p, const Byte* end, std::uint32_t& code) {
  const Byte lead = p[0];
  const std::ptrdiff_t left = end - p;
  if (lead >= 0xC2 && lead < 0xE0) {
    if (left < 2 || !is_continuation(p[1])) return 0;
    code = (std::uint32_t{lead} & 0x1F) << 6 | (p[1] & 0x3Fu);
    return 2;
  }
  if (lead >= 0xE0 && lead < 0xF0) {
    if (left < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) return 0;
    code = (std::uint32_t{lead} & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead < 0xF5) {
    if (left < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3])) {
      return 0;
    }
    code = (std::uint32_t{lead} & 0x07) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 |
           (p[3] & 0x3Fu);
    if (code < 0x10000 || code > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

// The widest code point a well-formed text can hold, from its largest byte:
// continuation bytes are all below the lead bytes 0xC2 and up, so the
// largest byte is the largest lead byte, which bounds its code point.
std::uint32_t widest_code(unsigned largest_byte) {
  if (largest_byte < 0x80) return 0x7F;
  if (largest_byte < 0xC4) return 0xFF;
  if (largest_byte < 0xF0) return 0xFFFF;
  return 0x10FFFF;
}

// Counts code points as bytes that are not continuation bytes, and finds
// the largest byte, sixteen bytes at a time. Exact for well-formed text;
// transcode() finds out when the text is not.
Utf8Shape measure(const Byte* p, const Byte* end) {
  std::size_t continuation = 0;
  unsigned largest = 0;
  const std::size_t size = static_cast<std::size_t>(end - p);
#ifdef __SSE2__
  const __m128i top_bits = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i continuation_bits = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i max_bytes = _mm_setzero_si128();
  while (end - p >= 16) {
    // Per-byte counters, summed before any of them can wrap at 255.
    __m128i counts = _mm_setzero_si128();
    for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      max_bytes = _mm_max_epu8(max_bytes, bytes);
      __m128i is_continuation =
          _mm_cmpeq_epi8(_mm_and_si128(bytes, top_bits), continuation_bits);
      counts = _mm_sub_epi8(counts, is_continuation);
    }
    __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    continuation += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                    static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  alignas(16) unsigned char lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), max_bytes);
  for (unsigned char lane : lanes) largest = lane > largest ? lane : largest;
#endif
  for (; p < end; ++p) {
    if (is_continuation(*p)) ++continuation;
    if (*p > largest) largest = *p;
  }
  Utf8Shape shape;
  shape.code_points = size - continuation;
  shape.max_code = size == 0 ? 0 : widest_code(largest);
  return shape;
}

// Widens n ASCII bytes into code units of type Unit.
template <class Unit>
void widen_ascii(const Byte* p, std::size_t n, Unit* out) {
  if constexpr (sizeof(Unit) == 1) {
    std::memcpy(out, p, n);
  } else {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i low = _mm_unpacklo_epi8(bytes, zero);
      __m128i high = _mm_unpackhi_epi8(bytes, zero);
      if constexpr (sizeof(Unit) == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), high);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 12), _mm_unpackhi_epi16(high, zero));
      }
    }
#endif
    for (; i < n; ++i) out[i] = p[i];
  }
}

// Decodes bytes whose code points all fit in Unit, checking each sequence;
// false at the first malformed one. Writes at most one unit per byte that is
// not a continuation byte, so never more than measure() counted.
template <class Unit>
bool transcode(const Byte* p, const Byte* end, Unit* out) {
  while (p < end) {
    std::size_t run = ascii_run(p, end);
    widen_ascii(p, run, out);
    p += run;
    out += run;
    while (p < end && *p >= 0x80) {
      std::uint32_t code = 0;
      int length = multibyte_sequence(p, end, code);
      if (length == 0 || code > static_cast<Unit>(~Unit{0})) return false;
      p += length;
      *out++ = static_cast<Unit>(code);
    }
  }
  return true;
}

}  // namespace

py::str decode_with_interpreter(const char* data, std::size_t size) {
  PyObject* s = PyUnicode_DecodeUTF8(size ? data : "", static_cast<Py_ssize_t>(size), "strict");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

py::str decode_utf8_escaped(const std::string& bytes) {
  PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                     "backslashreplace");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

Utf8Shape measure_utf8(const char* data, std::size_t size) {
  const Byte* begin = reinterpret_cast<const Byte*>(data);
  return measure(begin, begin + size);
}

Utf8Shape join_shapes(const Utf8Shape& first, const Utf8Shape& second) {
  Utf8Shape joined;
  joined.code_points = first.code_points + second.code_points;
  joined.max_code = first.max_code > second.max_code ? first.max_code : second.max_code;
  return joined;
}

py::str new_str(const Utf8Shape& shape) {
  PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(shape.code_points),
                              static_cast<Py_UCS4>(shape.max_code));
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

bool transcode_into(const char* data, std::size_t size, PyObject* str, std::size_t offset) {
  const Byte* begin = reinterpret_cast<const Byte*>(data);
  const Byte* end = begin + size;
  void* units = PyUnicode_DATA(str);
  switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND:
      return transcode(begin, end, static_cast<Py_UCS1*>(units) + offset);
    case PyUnicode_2BYTE_KIND:
      return transcode(begin, end, static_cast<Py_UCS2*>(units) + offset);
    default:
      return transcode(begin, end, static_cast<Py_UCS4*>(units) + offset);
  }
}

// Large strings are measured first (length and width, as if well formed)
// and then written once into a str of that width, with runs of ASCII copied
// or widened sixteen bytes at a time; the interpreter's decoder may widen and
// copy its result instead. Malformed input goes to the interpreter's decoder
// for its exact error.
py::str decode_utf8(const char* data, std::size_t size) {
  if (size < kOwnDecoderMinBytes) return decode_with_interpreter(data, size);
  py::str s = new_str(measure_utf8(data, size));
  if (!transcode_into(data, size, s.ptr(), 0)) return decode_with_interpreter(data, size);
  return s;
}

}  // namespace brindlex::python
