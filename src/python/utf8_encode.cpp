#include "python/utf8_encode.h"

#include <cstdint>
#include <cstring>

#include "document/node_table.h"

namespace brindlex::python {
namespace {

// Code units of one str kind, encoded; returns the end of the output or
// nullptr on a surrogate.
template <typename Unit>
char* encode_units(const Unit* in, std::size_t n, char* out) {
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII go four units at a time.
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
