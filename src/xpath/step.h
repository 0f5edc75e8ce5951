// Applying one location step to a node-set.
#pragma once

#include <vector>

#include "xpath/context.h"
#include "xpath/expr.h"
#include "xpath/value.h"

namespace brindlex::xpath {

// The step from every node of `context` (a node-set), as a node-set:
// positions in its predicates count along the axis from each context node.
NodeList evaluate_step(QueryContext& ctx, const NodeList& context, const XPathStep& step);

// The same as applying `step` to the result of a plain descendant-or-self
// step over `context`, without building that intermediate node-set.
NodeList evaluate_step_below(QueryContext& ctx, const NodeList& context, const XPathStep& step);

// Keeps the candidates every predicate holds for, one predicate after the
// other; positions count in the order the candidates are listed.
void apply_predicates(QueryContext& ctx, const std::vector<ExprPtr>& predicates, NodeList& candidates);

}  // namespace brindlex::xpath
