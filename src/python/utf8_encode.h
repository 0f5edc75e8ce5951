// Encoding a Python str straight into a document's source buffer.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

#include "document/raw_memory.h"

namespace brindlex::python {

// The UTF-8 bytes of a str: `size` bytes starting `offset` bytes into
// `buffer`. Large strings are encoded in two halves at once, the first
// written backwards so that it ends where the second begins; the text then
// starts part way into the buffer.
struct EncodedText {
  ByteBuffer buffer;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Encodes `str` once into a fresh buffer (no temporary bytes object,
// huge-page backed when large). Returns false, with `out` left empty, when
// the string holds a lone surrogate and so has no UTF-8 form.
bool encode_utf8(PyObject* str, EncodedText& out);

}  // namespace brindlex::python
