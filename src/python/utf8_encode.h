// Encoding a Python str straight into a document's source buffer.
#pragma once

#include <pybind11/pybind11.h>

#include "document/raw_memory.h"

namespace brindlex::python {

// The UTF-8 bytes of `str`, written once into a fresh buffer (no temporary
// bytes object, huge-page backed when large). Returns false, with `out` left
// empty, when the string holds a lone surrogate and so has no UTF-8 form.
bool encode_utf8(PyObject* str, ByteBuffer& out);

}  // namespace brindlex::python
