// Python strs for names and short values, made with as little work as the
// text allows.
#pragma once

#include <pybind11/pybind11.h>

#include "document/node_table.h"

namespace brindlex::python {

namespace py = pybind11;

// The str of an element or attribute name. Names recur (a document has few
// distinct ones), so ASCII names come from a cache of strs made once and
// shared by every document of the process: a hit is the same object, its
// hash already computed. Other names are decoded as decode_utf8 does,
// raising UnicodeDecodeError. Needs the interpreter lock, which guards the
// cache.
py::str name_str(Slice name);

// The str of `text`, as decode_utf8 makes it; short ASCII text (most
// attribute values) is copied straight into a new str.
py::str text_str(Slice text);

}  // namespace brindlex::python
