// One-line text forms of parsed queries, for tests and debugging.
#pragma once

#include <string>

#include "xpath/expr.h"

namespace brindlex::xpath {

// An expression tree as an s-expression, operands in order, for example
// (Eq (Attr id) (Str "x")), (Call position), (Path "a/b"), (Neg (Num 2)).
// Quotes and backslashes inside strings are escaped with a backslash.
std::string to_sexpr(const XPathPredExpr& expr);

// A location path on one line: "/" first when absolute, steps as
// axis::test with their predicates in brackets, joined by " / ", e.g.
// / descendant-or-self::node() / child::item[(Eq (Attr id) (Str "x"))]
std::string to_string(const LocationPath& path);

}  // namespace brindlex::xpath
