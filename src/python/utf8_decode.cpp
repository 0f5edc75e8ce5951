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

Utf8Shape measure(const Byte* p, const Byte* end) {
  Utf8Shape shape;
  while (p < end) {
    std::size_t run = ascii_run(p, end);
    p += run;
    shape.code_points += run;
    while (p < end && *p >= 0x80) {
      std::uint32_t code = 0;
      int length = multibyte_sequence(p, end, code);
      if (length == 0) {
        shape.well_formed = false;
        return shape;
      }
      if (code > shape.max_code) shape.max_code = code;
      p += length;
      ++shape.code_points;
    }
  }
  if (shape.max_code < 0x80 && shape.code_points != 0) shape.max_code = 0x7F;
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

// Decodes bytes already measured as well formed, whose code points all fit
// in Unit.
template <class Unit>
void transcode(const Byte* p, const Byte* end, Unit* out) {
  while (p < end) {
    std::size_t run = ascii_run(p, end);
    widen_ascii(p, run, out);
    p += run;
    out += run;
    while (p < end && *p >= 0x80) {
      std::uint32_t code = 0;
      p += multibyte_sequence(p, end, code);
      *out++ = static_cast<Unit>(code);
    }
  }
}

}  // namespace

py::str decode_with_interpreter(const char* data, std::size_t size) {
  PyObject* s = PyUnicode_DecodeUTF8(size ? data : "", static_cast<Py_ssize_t>(size), "strict");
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
  joined.well_formed = first.well_formed && second.well_formed;
  return joined;
}

py::str new_str(const Utf8Shape& shape) {
  PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(shape.code_points),
                              static_cast<Py_UCS4>(shape.max_code));
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

void transcode_into(const char* data, std::size_t size, PyObject* str, std::size_t offset) {
  const Byte* begin = reinterpret_cast<const Byte*>(data);
  const Byte* end = begin + size;
  void* units = PyUnicode_DATA(str);
  switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND:
      transcode(begin, end, static_cast<Py_UCS1*>(units) + offset);
      break;
    case PyUnicode_2BYTE_KIND:
      transcode(begin, end, static_cast<Py_UCS2*>(units) + offset);
      break;
    default:
      transcode(begin, end, static_cast<Py_UCS4*>(units) + offset);
      break;
  }
}

// Large strings are measured first (length, widest character, well-formed)
// and then written once into a str of the right width, with runs of ASCII
// copied or widened sixteen bytes at a time; the interpreter's decoder may
// widen and copy its result instead. Malformed input goes to the
// interpreter's decoder for its exact error.
py::str decode_utf8(const char* data, std::size_t size) {
  if (size < kOwnDecoderMinBytes) return decode_with_interpreter(data, size);
  Utf8Shape shape = measure_utf8(data, size);
  if (!shape.well_formed) return decode_with_interpreter(data, size);
  py::str s = new_str(shape);
  transcode_into(data, size, s.ptr(), 0);
  return s;
}

}  // namespace brindlex::python
