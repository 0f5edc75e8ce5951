// A block of native memory handed to Python through the buffer protocol,
// so that pyarrow wraps it without a copy and keeps it alive.
#pragma once

#include <pybind11/pybind11.h>

#include "document/raw_memory.h"

namespace brindlex::python {

namespace py = pybind11;

struct OwnedBuffer {
  ByteBuffer bytes;
};

void register_owned_buffer(py::module_& m);

// A Python object owning `bytes`.
py::object to_owned_buffer(ByteBuffer&& bytes);

}  // namespace brindlex::python
