// to_xml's result: the writer's output as a Python str.
#pragma once

#include <pybind11/pybind11.h>

#include "document/node_table.h"
#include "serialize/xml_writer.h"

namespace brindlex::python {

namespace py = pybind11;

// The declaration (when the writer's options ask for it), then the subtree
// of `start` unless `start` is 0. Large subtrees of parser tables are
// written and decoded in two halves at once, without the GIL.
py::str write_xml_text(const XmlWriter& writer, const NodeTable& table, NodeIndex start);

}  // namespace brindlex::python
