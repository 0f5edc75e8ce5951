/*
 * Puts the engine's query check within reach of Python without running the query. The casters of
 * pybind11/stl.h turn the empty optional into None and the pair into a tuple.
 */
#include "python/fast/query_check_bindings.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>

#include "xpath/query_check.h"

namespace brindlex::python {
namespace {

// (byte offset, description) of the earliest problem, or None.
std::optional<std::pair<std::size_t, std::string>> check(const std::string& query) {
  // Python text arrives here as UTF-8, so in `é[` the bracket is at offset 2, not 1.
  const xpath::QueryProblem problem = xpath::check_query(query);
  if (problem.kind == xpath::IssueKind::None) return std::nullopt;
  return std::make_pair(problem.position, std::string(xpath::describe(problem.kind)));
}

}  // namespace

void register_query_check(pybind11::module_& m) {
  m.def("check_query", &check, pybind11::arg("query"),
        "The (byte offset, reason) of the first problem of a query, or None.");
}

}  // namespace brindlex::python
