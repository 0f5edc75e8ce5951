/*
 * Parses queries for the bindings and turns a problem found in one into a Python exception. Both
 * functions need the interpreter lock when they raise.
 */
#include "python/query_errors.h"

#include <pybind11/pybind11.h>

#include <string>

namespace brindlex::python {

namespace py = pybind11;

void raise_query_problem(std::string_view query, const xpath::QueryProblem& problem) {
  const char* reason = xpath::describe(problem.kind);
  py::str text(query.data(), query.size());
  py::object error_type;
  // The class is looked up only when an error is raised, so the native module does not depend on
  // the package being importable.
  try {
    error_type = py::module_::import("brindlex.query_check").attr("QuerySyntaxError");
  } catch (const py::error_already_set&) {
    // The module alone, without its package: the same words as a ValueError.
    throw py::value_error(std::string(reason) + " at position " + std::to_string(problem.position));
  }
  py::object error = error_type(text, problem.position, reason);
  // The error must be pending before the throw, since error_already_set picks up whatever Python
  // has set.
  PyErr_SetObject(error_type.ptr(), error.ptr());
  throw py::error_already_set();
}

xpath::ParsedQuery parse_or_raise(std::string_view query, bool nodes_only) {
  xpath::ParsedQuery parsed = xpath::parse_query(query);
  // `count(a)` parses without a problem, yet is refused when `nodes_only` is set because it yields
  // a number.
  const xpath::QueryProblem problem = nodes_only ? xpath::node_query_problem(parsed) : parsed.problem;
  if (problem.kind != xpath::IssueKind::None) raise_query_problem(query, problem);
  return parsed;
}

}  // namespace brindlex::python
