// brindlex._fast.check_query: where the query engine would stop reading a query.
#pragma once

#include <pybind11/pybind11.h>

namespace brindlex::python {

void register_query_check(pybind11::module_& m);

}  // namespace brindlex::python
