// Bodies of the brindlex._fast functions; registration lives in module.cpp.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace brindlex::python {

namespace py = pybind11;

py::list node_values(const py::object& target, const std::string& query, bool decode);
py::tuple record_columns(const py::object& document, const std::string& rows, bool decode);
py::tuple query_columns(const py::object& document, const std::string& rows, const py::list& names,
                        const py::list& queries, bool decode);

}  // namespace brindlex::python
