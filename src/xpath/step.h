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

}  // namespace brindlex::xpath
