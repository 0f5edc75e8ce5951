/*
 * Runs a query text from a context node: run_query parses it, throws SyntaxError unless
 * node_query_problem finds nothing, then evaluates the tree with a QueryContext of its own. The
 * check must come before the root is dereferenced, since a failed parse leaves it null.
 */
#include "xpath/query.h"

namespace brindlex::xpath {

QueryProblem node_query_problem(const ParsedQuery& parsed) {
  if (!parsed.root) return parsed.problem;
  if (parsed.root->type != ValueType::NodeSet && parsed.root->type != ValueType::Any) {
    return QueryProblem{IssueKind::NeedsEvaluate, 0};
  }
  return QueryProblem{};
}

XPathValue evaluate_query(QueryContext& ctx, const XPathPredExpr& root, NodeIndex context) {
  return evaluate_expr(ctx, root, EvalContext{context, 1, 1});
}

NodeList select_nodes(QueryContext& ctx, const XPathPredExpr& root, NodeIndex context) {
  NodeList storage;
  const NodeList& nodes = evaluate_nodes(ctx, root, EvalContext{context, 1, 1}, storage);
  // evaluate_nodes may hand back a list other than storage, which is not ours to move from and is
  // copied.
  return &nodes == &storage ? std::move(storage) : nodes;
}

NodeList run_query(const NodeTable& table, NodeIndex context, std::string_view text) {
  const ParsedQuery parsed = parse_query(text);
  const QueryProblem problem = node_query_problem(parsed);
  if (problem.kind != IssueKind::None) throw SyntaxError{problem};
  QueryContext ctx(table);
  return select_nodes(ctx, *parsed.root, context);
}

}  // namespace brindlex::xpath
