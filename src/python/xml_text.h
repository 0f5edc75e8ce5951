// to_xml's result: the writer's output as a Python str.
#pragma once

#include <pybind11/pybind11.h>

#include "document/node_table.h"
#include "serialize/xml_writer.h"

namespace brindlex::python {

namespace py = pybind11;

// The subtree of `start`. Large subtrees of parser tables are written and
// decoded in two halves at once, without the GIL; others are written on the
// calling thread, which lets go of the GIL if the write is long, and stops
// at Ctrl-C. `writer` is taken to be watched.
py::str write_subtree_text(XmlWriter writer, const NodeTable& table, NodeIndex start);

// The whole document as XmlWriter::write_document writes it, large root
// elements in two halves as above.
py::str write_document_text(XmlWriter writer, const NodeTable& table);

}  // namespace brindlex::python
