// Predicates that read nothing but the candidate's attributes of one name:
// [@n], [@n = 'v'], [@n != 'v'], ['v' = @n], [@n > 3]. They are the
// commonest predicates there are; recognised once per step, each candidate
// is tested by a walk of its attribute list, without the evaluator's
// dispatch, and with the same comparison rules.
#pragma once

#include <string>

#include "document/node_table.h"
#include "xpath/context.h"
#include "xpath/eval.h"
#include "xpath/expr.h"
#include "xpath/value.h"

namespace brindlex::xpath {

struct AttributeTest {
  // The attribute's name; null when the predicate is not of these forms.
  const std::string* name = nullptr;
  // [@n]: some attribute of that name; otherwise one compares true.
  bool existence = true;
  BinaryOp op = BinaryOp::Eq;  // as `@n op value`
  Comparand value;
};

// The attribute test `predicate` is, or one whose `name` is null.
AttributeTest attribute_test_of(const XPathPredExpr& predicate);

// Whether record `node` passes `test` (non-null name). `scratch` holds an
// attribute's value while it is compared.
bool attribute_test_holds(const NodeTable& table, const AttributeTest& test, NodeIndex node,
                          NodeText& scratch);

// A predicate that ignores positions, on the candidate `here`: by `test`
// when it is one (`test` = attribute_test_of(predicate)), else by the
// evaluator.
bool predicate_holds(QueryContext& ctx, const XPathPredExpr& predicate, const AttributeTest& test,
                     const EvalContext& here, NodeText& scratch);

}  // namespace brindlex::xpath
