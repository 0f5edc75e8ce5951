#include "python/name_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "document/same_bytes.h"
#include "python/utf8_decode.h"

namespace brindlex::python {
namespace {

// Direct-mapped: a name that collides with another only costs a decode.
constexpr std::size_t kSlots = 1024;
constexpr std::size_t kLongestCachedName = 64;

// Strong references, touched only with the GIL held.
PyObject* slots[kSlots];

std::size_t slot_of(const char* p, std::size_t n) {
  std::uint64_t head = 0, tail = 0;
  if (n >= 8) {
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t h, t;
    std::memcpy(&h, p, 4);
    std::memcpy(&t, p + n - 4, 4);
    head = h;
    tail = t;
  } else {
    for (std::size_t i = 0; i < n; ++i) head = head << 8 | static_cast<unsigned char>(p[i]);
  }
  const std::uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
  return static_cast<std::size_t>(mixed >> 54) & (kSlots - 1);
}

}  // namespace

py::str name_str(Slice name) {
  if (name.size == 0 || name.size > kLongestCachedName) return decode_utf8(name);
  PyObject*& slot = slots[slot_of(name.data, name.size)];
  // Only ASCII strs are kept, whose characters are their UTF-8 bytes.
  if (slot != nullptr && static_cast<std::size_t>(PyUnicode_GET_LENGTH(slot)) == name.size &&
      same_bytes(static_cast<const char*>(PyUnicode_DATA(slot)), name.data, name.size)) {
    return py::reinterpret_borrow<py::str>(slot);
  }
  py::str fresh = decode_utf8(name);
  if (PyUnicode_IS_ASCII(fresh.ptr())) {
    PyObject* old = slot;
    slot = fresh.inc_ref().ptr();
    Py_XDECREF(old);
  }
  return fresh;
}

void clear_name_cache() {
  for (PyObject*& slot : slots) Py_CLEAR(slot);
}

}  // namespace brindlex::python
