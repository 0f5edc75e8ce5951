// brindlex._query: strict query checking for the brindlex package, and the
// string values of a query's results for its command line.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>

#include "document/shred.h"
#include "xpath/query.h"
#include "xpath/query_check.h"
#include "xpath/value.h"

namespace py = pybind11;

namespace {

using brindlex::NodeTable;
using brindlex::xpath::NodeList;
using brindlex::xpath::QueryProblem;

// (byte offset, description) of the earliest problem, or None.
std::optional<std::pair<std::size_t, std::string>> check(const std::string& query) {
  QueryProblem problem = brindlex::xpath::check_query(query);
  if (problem.kind == brindlex::xpath::IssueKind::None) return std::nullopt;
  return std::make_pair(problem.position, std::string(brindlex::xpath::describe(problem.kind)));
}

// The string value of every result of `query` on the document `xml`, the way
// a document query selects them.
py::list string_values(const std::string& xml, const std::string& query) {
  NodeTable table = brindlex::shred(xml.data(), xml.size());
  NodeList found = brindlex::xpath::run_query(table, NodeList{table.root_index}, query);
  py::list values;
  for (brindlex::NodeIndex n : found) {
    std::string value = brindlex::xpath::node_string(table, n);
    values.append(py::str(value.data(), value.size()));
  }
  return values;
}

}  // namespace

PYBIND11_MODULE(_query, m) {
  m.doc() = "Query checking and result values for the brindlex package";
  m.def("check", &check, py::arg("query"),
        "The (byte offset, reason) of the first problem of a query, or None.");
  m.def("string_values", &string_values, py::arg("xml"), py::arg("query"),
        "The string value of each result of a document query.");
}
