// The native object behind a Python Element: a view of one node.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "document/document.h"
#include "document/node_table.h"

namespace brindlex::python {

namespace py = pybind11;

// `owner` is a strong reference to the Python Document whose table `table`
// points into, so the table outlives every Element that views it.
struct PyElement {
  const NodeTable* table;
  NodeIndex index;
  py::object owner;
};

// Strict UTF-8 decoding of bytes into a str; raises UnicodeDecodeError.
py::str decode_utf8(const char* data, std::size_t size);
inline py::str decode_utf8(Slice s) { return decode_utf8(s.data, s.size); }
inline py::str decode_utf8(const std::string& s) { return decode_utf8(s.data(), s.size()); }

// The Python Document object that owns `doc`.
py::object document_object(const PyDocument& doc);

// A new Python Element over {table, index}, keeping `owner` alive.
py::object make_element(const NodeTable& table, NodeIndex index, const py::object& owner);

}  // namespace brindlex::python
