// Strict reading of a query without evaluating it.
#pragma once

#include <string_view>

#include "xpath/syntax_error.h"

namespace brindlex::xpath {

// The first problem of `text` read as an expression; kind None when it
// reads completely.
QueryProblem check_query(std::string_view text);

}  // namespace brindlex::xpath
