/*
 * Moves native column memory into a Python object and exposes it as a read-only, one-dimensional
 * run of bytes. A view holds a reference to that object, which keeps the memory in place while it
 * is read.
 */
#include "python/fast/owned_buffer.h"

#include <utility>

namespace brindlex::python {

void register_owned_buffer(py::module_& m) {
  py::class_<OwnedBuffer>(m, "OwnedBuffer", py::buffer_protocol(),
                          "Native memory of a column, readable through the buffer protocol.")
      .def_buffer([](OwnedBuffer& b) {
        return py::buffer_info(b.bytes.data(), 1, py::format_descriptor<unsigned char>::format(), 1,
                               {static_cast<py::ssize_t>(b.bytes.size())}, {1}, /*readonly=*/true);
      })
      .def("__len__", [](const OwnedBuffer& b) { return b.bytes.size(); });
}

py::object to_owned_buffer(ByteBuffer&& bytes) {
  // An empty buffer still gets a real address: consumers may not accept null.
  if (bytes.data() == nullptr) bytes.reserve(8);
  // The move policy passes the bytes on instead of copying them, so the caller's buffer is given
  // up.
  return py::cast(OwnedBuffer{std::move(bytes)}, py::return_value_policy::move);
}

}  // namespace brindlex::python
