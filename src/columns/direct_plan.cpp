/*
 * Reduces a row query to a single element name and turns the column queries into child paths,
 * where an empty name or one unsuitable column refuses the whole plan.
 */
#include "columns/direct_plan.h"

#include "extract/list_column.h"
#include "xpath/query.h"

namespace brindlex::columns {

std::string_view descendant_name(const xpath::ParsedQuery& rows) {
  if (!rows.root) return {};
  const xpath::XPathPredExpr& root = *rows.root;
  if (root.kind != xpath::ExprKind::Path || !root.path->absolute || root.path->steps.size() != 2) return {};
  const xpath::XPathStep& step = root.path->steps[1];
  // A query such as //item has two steps, descendant-or-self and then child item; a predicate on
  // the second, as in //item[1], gives an empty result.
  if (!xpath::is_plain_descendant_or_self(root.path->steps[0]) || step.axis != xpath::Axis::Child ||
      step.test != xpath::NodeTest::Name || !step.predicates.empty() || step.name.back() == ':') {
    return {};
  }
  return step.name;
}

bool plan_direct(std::string_view row_name, const std::vector<std::string_view>* queries,
                 const std::vector<std::string>& names, const std::vector<std::string>& list_names,
                 DirectPlan& plan) {
  plan = DirectPlan();
  if (row_name.empty()) return false;
  plan.row_name = std::string(row_name);
  if (queries == nullptr) {
    plan.inferred = true;
    return true;
  }
  plan.paths.resize(queries->size());
  // Needs an entry in names for each query. A refusal at column 2 leaves paths 0 and 1 filled, so
  // the plan counts only on true.
  for (std::size_t col = 0; col < queries->size(); ++col) {
    // A query's list column holds every node it selects: left to the
    // evaluator.
    if (extract::is_listed(list_names, names[col])) return false;
    const xpath::ParsedQuery parsed = xpath::parse_query((*queries)[col]);
    if (!parsed.root || !extract::as_child_path(parsed, plan.paths[col])) return false;
  }
  return true;
}

}  // namespace brindlex::columns
