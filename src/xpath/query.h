// Query entry points: parse, check, evaluate from a context node.
#pragma once

#include <string_view>

#include "xpath/context.h"
#include "xpath/eval.h"
#include "xpath/parser.h"
#include "xpath/value.h"

namespace brindlex::xpath {

// Where a document's relative queries start: its root element, or the
// document record when it has no element.
inline NodeIndex document_context(const NodeTable& table) {
  return table.root_index != 0 ? table.root_index : 1;
}

// The problem of `parsed` as a query for nodes: its own, or NeedsEvaluate
// when it yields a number, string or boolean.
QueryProblem node_query_problem(const ParsedQuery& parsed);

// The value of a parsed expression from `context` (position 1 of 1).
XPathValue evaluate_query(QueryContext& ctx, const XPathPredExpr& root, NodeIndex context);

// The node-set of an expression of node-set type from `context`.
NodeList select_nodes(QueryContext& ctx, const XPathPredExpr& root, NodeIndex context);

// `text` as a query for nodes from `context`. Throws SyntaxError for text
// node_query_problem() refuses, and EvaluationError.
NodeList run_query(const NodeTable& table, NodeIndex context, std::string_view text);

}  // namespace brindlex::xpath
