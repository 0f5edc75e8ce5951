// Bodies of the brindlex._fast functions; registration lives in module.cpp.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "extract/extracted_table.h"

namespace brindlex::python {

namespace py = pybind11;

// (names, columns, row count), each column as (length, null count,
// validity or None, offsets, data, whether the offsets are 64-bit, and for a
// list column its row offsets, else None). A list column's first five parts
// are its items.
py::tuple table_object(extract::ExtractedTable&& table);

// Each runs its queries off the interpreter lock and raises TimeoutError
// after `timeout` seconds.
py::list node_values(const py::object& target, const std::string& query, bool decode,
                     std::optional<double> timeout);
py::tuple record_columns(const py::object& document, const std::string& rows, bool decode,
                         const std::vector<std::string>& lists, std::optional<double> timeout);
py::tuple query_columns(const py::object& document, const std::string& rows, const py::list& names,
                        const py::list& queries, bool decode, const std::vector<std::string>& lists,
                        std::optional<double> timeout);

// The table read straight from UTF-8 text (`source`: bytes, or the path of
// a file of it) when the rows and columns allow (see columns/direct_plan.h)
// and the text has a shape the one pass follows; None otherwise, for the
// caller to parse the text and go through the document. `names` and
// `queries` are None for inferred columns.
py::object direct_columns(const py::object& source, const std::string& rows,
                          const std::optional<std::vector<std::string>>& names,
                          const std::optional<std::vector<std::string>>& queries, bool decode,
                          const std::vector<std::string>& lists, std::optional<double> timeout);

}  // namespace brindlex::python
