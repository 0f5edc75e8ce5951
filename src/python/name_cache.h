// Element and attribute names as str objects, one shared object per name.
#pragma once

#include <pybind11/pybind11.h>

#include "document/node_table.h"

namespace brindlex::python {

namespace py = pybind11;

// The str for a name, the same object each time a recent ASCII name recurs.
// A document uses few distinct names over and over: a shared str is not
// decoded, allocated or freed again, and a dict keyed by it reuses the hash
// the str keeps. Needs the GIL.
py::str name_str(Slice name);

// Drops every cached str; registered to run before the interpreter ends.
void clear_name_cache();

}  // namespace brindlex::python
