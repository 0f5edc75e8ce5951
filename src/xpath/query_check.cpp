/*
 * Parses a query for its problem alone, discarding the tree.
 */
#include "xpath/query_check.h"

#include "xpath/parser.h"

namespace brindlex::xpath {

QueryProblem check_query(std::string_view text) { return parse_query(text).problem; }

}  // namespace brindlex::xpath
