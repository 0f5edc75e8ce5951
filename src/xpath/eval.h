// Evaluation of expressions against a context node.
#pragma once

#include <cstdint>
#include <string>

#include "xpath/context.h"
#include "xpath/expr.h"
#include "xpath/value.h"

namespace brindlex::xpath {

struct EvalContext {
  NodeIndex node;
  std::uint64_t position;
  std::uint64_t size;
};

// A value the expression's kind does not allow, found while evaluating: a
// variable holding a string where a node-set must stand, or one not given.
struct EvaluationError {
  std::string message;
};

XPathValue evaluate_expr(QueryContext& ctx, const XPathPredExpr& expr, const EvalContext& here);

// The expression as a boolean; "and" and "or" stop as soon as the answer
// is known, and a node-set is never copied into a value.
bool evaluate_boolean(QueryContext& ctx, const XPathPredExpr& expr, const EvalContext& here);

// The node-set an expression of node-set type yields. Absolute paths are
// evaluated once per query: the result may be a reference into the
// context's cache, or into `storage`.
const NodeList& evaluate_nodes(QueryContext& ctx, const XPathPredExpr& expr, const EvalContext& here,
                               NodeList& storage);

// A location path from a node-set (ignored when the path is absolute).
NodeList evaluate_path(QueryContext& ctx, const LocationPath& path, NodeList context);

// The function library; `here` is the context of the call.
XPathValue call_function(QueryContext& ctx, const XPathPredExpr& call, const EvalContext& here);

}  // namespace brindlex::xpath
