// Strict reading of a query: where the engine would stop in it, or make up
// for something missing, and why. The engine itself stays forgiving; this
// runs its own parsers and reports what they noted.
#pragma once

#include <cstddef>
#include <string_view>

#include "xpath/parse_issues.h"

namespace brindlex::xpath {

struct QueryProblem {
  IssueKind kind = IssueKind::None;  // None: the query reads completely
  std::size_t position = 0;          // byte offset into the query
};

// The earliest problem of `text` read as a document query (union branches
// split at top-level "|").
QueryProblem check_query(std::string_view text);

// A short English description of a kind of problem, such as "unknown axis".
const char* describe(IssueKind kind);

}  // namespace brindlex::xpath
