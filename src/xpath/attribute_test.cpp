/*
 * Recognises predicates that test one attribute and answers them by walking the candidate's
 * attribute list. attribute_test_of() analyses the predicate's expression tree, and
 * predicate_holds() then uses the result for each candidate, or calls evaluate_boolean() when the
 * result has no name.
 */
#include "xpath/attribute_test.h"

#include "xpath/node_test.h"

namespace brindlex::xpath {
namespace {

// `@name`: one attribute step by a plain name, no predicates. A prefix
// wildcard ("p:*") and namespace declarations are left to the evaluator.
const std::string* attribute_name(const XPathPredExpr& e) {
  if (e.kind != ExprKind::Path || e.path == nullptr || e.path->absolute || e.path->steps.size() != 1) {
    return nullptr;
  }
  const XPathStep& step = e.path->steps[0];
  if (step.axis != Axis::Attribute || step.test != NodeTest::Name || !step.predicates.empty() ||
      step.name.empty() || step.name.back() == ':' ||
      is_namespace_declaration_name(step.name.data(), step.name.size())) {
    return nullptr;
  }
  return &step.name;
}

}  // namespace

AttributeTest attribute_test_of(const XPathPredExpr& predicate) {
  AttributeTest test;
  if (const std::string* name = attribute_name(predicate)) {
    // Points into the predicate's own step, so the predicate must outlive the test.
    test.name = name;
    return test;
  }
  if (predicate.kind != ExprKind::Binary || !is_comparison(predicate.op) || predicate.operands.size() != 2) {
    return test;
  }
  const XPathPredExpr& left = *predicate.operands[0];
  const XPathPredExpr& right = *predicate.operands[1];
  const std::string* name = attribute_name(left);
  BinaryOp op = predicate.op;
  const XPathPredExpr* other = &right;
  if (name == nullptr) {
    name = attribute_name(right);
    // With the attribute on the right the operator turns round: `3 < @n` is kept as `@n > 3`.
    op = mirrored_comparison(op);
    other = &left;
  }
  // The name is set only once the literal is accepted; until then it stays null, which sends
  // predicate_holds() to the evaluator.
  if (name == nullptr || !literal_comparand(*other, op, test.value)) return test;
  test.name = name;
  test.existence = false;
  test.op = op;
  return test;
}

bool attribute_test_holds(const NodeTable& table, const AttributeTest& test, NodeIndex node,
                          NodeText& scratch) {
  if (table[node].kind != kElement) return false;
  const std::string& name = *test.name;
  // One match is enough and no match gives false, so [@n != 'v'] fails on an element that has no
  // `n` at all.
  for (NodeIndex a = table[node].first_attr; a != 0; a = table[a].next_sibling) {
    const NodeRecord& r = table[a];
    if (r.kind != kAttribute || !node_name(r).equals(name.data(), name.size())) continue;
    if (test.existence || compare_node(test.op, table, a, test.value, scratch)) return true;
  }
  return false;
}

bool predicate_holds(QueryContext& ctx, const XPathPredExpr& predicate, const AttributeTest& test,
                     const EvalContext& here, NodeText& scratch) {
  if (test.name != nullptr) return attribute_test_holds(ctx.table, test, here.node, scratch);
  return evaluate_boolean(ctx, predicate, here);
}

}  // namespace brindlex::xpath
