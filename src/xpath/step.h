// Applying one location step to a context list.
#pragma once

#include "xpath/context.h"
#include "xpath/expr.h"
#include "xpath/value.h"

namespace brindlex::xpath {

// For each context node in order: the candidates of the step's axis that
// pass its node test, filtered by its predicates. Neither sorted nor
// deduplicated.
NodeList evaluate_step(QueryContext& ctx, const NodeList& context, const XPathStep& step);

// True for "descendant-or-self::node()" without predicates, the step "//"
// stands for.
bool is_plain_descendant_or_self(const XPathStep& step);

// The same as applying `step` to the result of a plain descendant-or-self
// step over `context`, without building that intermediate list.
NodeList evaluate_step_below(QueryContext& ctx, const NodeList& context, const XPathStep& step);

}  // namespace brindlex::xpath
