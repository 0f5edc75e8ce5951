// How query problems reach Python: brindlex.QuerySyntaxError for text the
// engine refuses, ValueError for values that do not fit where they stand.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "xpath/eval.h"
#include "xpath/parser.h"
#include "xpath/query.h"

namespace brindlex::python {

[[noreturn]] void raise_query_problem(std::string_view query, const xpath::QueryProblem& problem);

// `query` parsed, or QuerySyntaxError raised; with `nodes_only`, an
// expression that yields no node-set is refused too.
xpath::ParsedQuery parse_or_raise(std::string_view query, bool nodes_only);

// Runs `evaluate`, turning EvaluationError into ValueError.
template <typename Evaluate>
auto with_evaluation_errors(Evaluate&& evaluate) -> decltype(evaluate()) {
  try {
    return evaluate();
  } catch (const xpath::EvaluationError& error) {
    throw pybind11::value_error(error.message);
  }
}

}  // namespace brindlex::python
