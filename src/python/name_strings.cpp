#include "python/name_strings.h"

#include <cstdint>
#include <cstring>

#include "document/same_bytes.h"
#include "python/utf8_decode.h"

namespace brindlex::python {
namespace {

// Names longer than this are decoded each time: they are rare, and the
// cache would keep them for the life of the process.
constexpr std::size_t kMaxCachedName = 64;
// Direct-mapped: a name displaces the one that hashed to its slot. A few
// thousand slots hold the names of many documents at once.
constexpr unsigned kSlotBits = 12;
// Below this the interpreter's decoder is skipped for ASCII text; from here
// on decode_utf8 has a path of its own.
constexpr std::size_t kShortText = 4096;

// Owned references, never released: the cache lives as long as the process,
// as the interpreter's own caches of small objects do.
PyObject* slots[std::size_t{1} << kSlotBits];

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Every byte of [p, p + n) below 0x80, reading nothing outside it.
bool is_ascii(const char* p, std::size_t n) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) high |= load64(p + i);
  for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
  return (high & kHighBits) == 0;
}

// A hash of 1 to kMaxCachedName bytes, reading nothing outside them.
std::size_t slot_of(const char* p, std::size_t n) {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = n * kMix;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = (h ^ load64(p + i)) * kMix;
    h = (h ^ load64(p + n - 8)) * kMix;
  } else if (n >= 4) {
    h = (h ^ (load32(p) | std::uint64_t{load32(p + n - 4)} << 32)) * kMix;
  } else {
    const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    h = (h ^ (byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16)) * kMix;
  }
  return static_cast<std::size_t>(h >> (64 - kSlotBits));
}

bool holds(PyObject* str, const char* p, std::size_t n) {
  return str != nullptr && static_cast<std::size_t>(PyUnicode_GET_LENGTH(str)) == n &&
         same_bytes(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(str)), p, n);
}

py::str ascii_str(const char* p, std::size_t n) {
  PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(n), 0x7F);
  if (s == nullptr) throw py::error_already_set();
  std::memcpy(PyUnicode_1BYTE_DATA(s), p, n);
  return py::reinterpret_steal<py::str>(s);
}

}  // namespace

py::str name_str(Slice name) {
  const char* p = name.data;
  const std::size_t n = name.size;
  if (n == 0 || n > kMaxCachedName || !is_ascii(p, n)) return decode_utf8(name);
  PyObject*& slot = slots[slot_of(p, n)];
  if (!holds(slot, p, n)) {
    py::str made = ascii_str(p, n);
    Py_XSETREF(slot, made.release().ptr());
  }
  return py::reinterpret_borrow<py::str>(slot);
}

py::str text_str(Slice text) {
  // One character or none: the interpreter's own shared strs.
  if (text.size <= 1 || text.size >= kShortText || !is_ascii(text.data, text.size)) {
    return decode_utf8(text);
  }
  return ascii_str(text.data, text.size);
}

}  // namespace brindlex::python
