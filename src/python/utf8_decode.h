// Decoding UTF-8 bytes from a document into Python str objects.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/node_table.h"

namespace brindlex::python {

namespace py = pybind11;

// What a run of UTF-8 bytes decodes to: its length in code points, its
// widest code point, and whether it is well formed at all.
struct Utf8Shape {
  std::size_t code_points = 0;
  std::uint32_t max_code = 0;
  bool well_formed = true;
};

Utf8Shape measure_utf8(const char* data, std::size_t size);

// The shape of two runs written one after the other. Runs must be cut
// between characters.
Utf8Shape join_shapes(const Utf8Shape& first, const Utf8Shape& second);

// An unfilled str of `shape`, which must be well formed.
py::str new_str(const Utf8Shape& shape);

// Decodes well-formed bytes into `str` from code point `offset` on. Calls
// nothing in the interpreter, so it may run without the GIL.
void transcode_into(const char* data, std::size_t size, PyObject* str, std::size_t offset);

// The interpreter's strict decoder, for its exact errors.
py::str decode_with_interpreter(const char* data, std::size_t size);

// Strict UTF-8 decoding of bytes into a str; raises UnicodeDecodeError.
py::str decode_utf8(const char* data, std::size_t size);
inline py::str decode_utf8(Slice s) { return decode_utf8(s.data, s.size); }
inline py::str decode_utf8(const std::string& s) { return decode_utf8(s.data(), s.size()); }

}  // namespace brindlex::python
