// The native object behind a Python Element: a view of one node.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "document/document.h"
#include "document/node_table.h"
#include "python/utf8_decode.h"

namespace brindlex::python {

namespace py = pybind11;

// `owner` is a strong reference to the Python Document whose table `table`
// points into, so the table outlives every Element that views it.
struct PyElement {
  const NodeTable* table;
  NodeIndex index;
  py::object owner;
};

// The Python Document object that owns `doc`.
py::object document_object(const PyDocument& doc);

// A new Python Element over {table, index}, keeping `owner` alive.
py::object make_element(const NodeTable& table, NodeIndex index, const py::object& owner);

}  // namespace brindlex::python
