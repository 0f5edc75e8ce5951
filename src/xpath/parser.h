// The XPath 1.0 expression grammar: query text to an expression tree.
#pragma once

#include <cstdint>
#include <string_view>

#include "xpath/expr.h"
#include "xpath/syntax_error.h"

namespace brindlex::xpath {

// How deeply expressions may nest: open "(" groups, argument lists,
// predicates and unary minus signs, and the height of the tree an
// operator chain builds. Parsing and evaluation recurse once per level, so
// the bound keeps any query within a few hundred KiB of stack.
constexpr std::uint32_t kMaxExprNesting = 256;
constexpr std::uint32_t kMaxExprHeight = 400;

struct ParsedQuery {
  ExprPtr root;           // null when the text is refused
  QueryProblem problem;   // why and where, when it is
};

// Reads the whole text as one expression. Never throws for bad text: the
// first problem is returned instead of a tree.
ParsedQuery parse_query(std::string_view text);

}  // namespace brindlex::xpath
