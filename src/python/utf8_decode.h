// Decoding UTF-8 bytes from a document into Python str objects.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/node_table.h"

namespace brindlex::python {

namespace py = pybind11;

// What a run of UTF-8 bytes decodes to if it is well formed: its length in
// code points, and the largest code point of the str width it needs (0x7F,
// 0xFF, 0xFFFF or 0x10FFFF; 0 when empty). Found without decoding, so
// malformed bytes only show when they are transcoded.
struct Utf8Shape {
  std::size_t code_points = 0;
  std::uint32_t max_code = 0;
};

Utf8Shape measure_utf8(const char* data, std::size_t size);

// The shape of two runs written one after the other. Runs must be cut
// between characters.
Utf8Shape join_shapes(const Utf8Shape& first, const Utf8Shape& second);

// An unfilled str of `shape`.
py::str new_str(const Utf8Shape& shape);

// Decodes bytes into `str`, made for their shape, from code point `offset`
// on. False when they are not well formed (the str is then only partly
// written and should be dropped). Calls nothing in the interpreter, so it
// may run without the GIL.
bool transcode_into(const char* data, std::size_t size, PyObject* str, std::size_t offset);

// The interpreter's strict decoder, for its exact errors.
py::str decode_with_interpreter(const char* data, std::size_t size);

// Decoding that never fails: each byte that is not part of well-formed UTF-8
// becomes the four characters \xNN, as Python's "backslashreplace" shows it.
py::str decode_utf8_escaped(const std::string& bytes);

// Strict UTF-8 decoding of bytes into a str; raises UnicodeDecodeError.
py::str decode_utf8(const char* data, std::size_t size);
inline py::str decode_utf8(Slice s) { return decode_utf8(s.data, s.size); }
inline py::str decode_utf8(const std::string& s) { return decode_utf8(s.data(), s.size()); }

}  // namespace brindlex::python
