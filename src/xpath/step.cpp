#include "xpath/step.h"

#include <cmath>

#include "xpath/eval.h"

namespace brindlex::xpath {
namespace {

bool name_matches(const NodeRecord& r, const std::string& name) {
  return node_name(r).equals(name.data(), name.size());
}

bool passes_test(const XPathStep& step, const NodeRecord& r) {
  std::uint8_t kind = r.kind;
  switch (step.axis) {
    case Axis::Parent:
      return true;
    case Axis::Attribute:
      if (kind != kAttribute) return false;
      if (step.test == NodeTest::Name) return name_matches(r, step.name);
      return step.test == NodeTest::Any;
    default:
      break;
  }
  switch (step.test) {
    case NodeTest::Name:
      return kind == kElement && name_matches(r, step.name);
    case NodeTest::Any:
      return kind == kElement;
    case NodeTest::Node:
      return true;
    case NodeTest::Text:
      return kind == kText && (step.axis == Axis::Child || step.axis == Axis::Descendant ||
                               step.axis == Axis::DescendantOrSelf);
    case NodeTest::Comment:
      return kind == kComment && step.axis == Axis::Child;
  }
  return false;
}

// Pre-order walk below `start` (excluded), children in chain order.
void add_descendants(const NodeTable& t, const XPathStep& step, NodeIndex start,
                     std::vector<NodeIndex>& stack, NodeList& out) {
  auto push_children = [&](NodeIndex parent) {
    std::size_t first = stack.size();
    for (NodeIndex c = t[parent].first_child; c != 0; c = t[c].next_sibling) stack.push_back(c);
    // Reverse the newly pushed run so the first child is on top.
    for (std::size_t i = first, j = stack.size(); i + 1 < j; ++i, --j) std::swap(stack[i], stack[j - 1]);
  };
  stack.clear();
  push_children(start);
  while (!stack.empty()) {
    NodeIndex n = stack.back();
    stack.pop_back();
    if (passes_test(step, t[n])) out.push_back(n);
    push_children(n);
  }
}

void add_candidates(const NodeTable& t, const XPathStep& step, NodeIndex c,
                    std::vector<NodeIndex>& stack, NodeList& out) {
  auto add_if = [&](NodeIndex n) {
    if (passes_test(step, t[n])) out.push_back(n);
  };
  switch (step.axis) {
    case Axis::Child:
      for (NodeIndex n = t[c].first_child; n != 0; n = t[n].next_sibling) add_if(n);
      break;
    case Axis::Descendant:
      add_descendants(t, step, c, stack, out);
      break;
    case Axis::DescendantOrSelf:
      add_if(c);
      add_descendants(t, step, c, stack, out);
      break;
    case Axis::Parent:
      if (NodeIndex p = find_parent(t, c)) out.push_back(p);
      break;
    case Axis::Self:
      add_if(c);
      break;
    case Axis::Attribute:
      if (t[c].kind == kElement) {
        for (NodeIndex n = t[c].first_attr; n != 0; n = t[n].next_sibling) add_if(n);
      }
      break;
    case Axis::AncestorOrSelf:
      add_if(c);
      [[fallthrough]];
    case Axis::Ancestor:
      if (c <= 1) break;
      for (NodeIndex n = c;;) {
        NodeIndex p = find_parent(t, n);
        if (p == 0) break;
        add_if(p);
        if (p == 1) break;
        n = p;
      }
      break;
    case Axis::FollowingSibling:
      for (NodeIndex n = t[c].next_sibling; n != 0; n = t[n].next_sibling) add_if(n);
      break;
    case Axis::PrecedingSibling:
      if (NodeIndex p = find_parent(t, c)) {
        for (NodeIndex n = t[p].first_child; n != 0 && n != c; n = t[n].next_sibling) add_if(n);
      }
      break;
  }
}

// A number keeps the candidate at its truncated position; anything else
// keeps it when true.
bool keeps(const XPathValue& v, std::uint64_t position) {
  if (v.kind() != kNumber) return to_boolean(v);
  double x = v.number();
  if (!(x >= 1.0) || !(x < 18446744073709551616.0)) return false;
  return static_cast<std::uint64_t>(x) == position;
}

void apply_predicates(QueryContext& ctx, const XPathStep& step, NodeList& candidates) {
  for (const ExprPtr& predicate : step.predicates) {
    if (candidates.empty()) return;
    std::uint64_t size = candidates.size();
    std::size_t kept = 0;
    for (std::uint64_t k = 1; k <= size; ++k) {
      NodeIndex node = candidates[k - 1];
      if (keeps(evaluate_expr(ctx, *predicate, node, k, size), k)) candidates[kept++] = node;
    }
    candidates.resize(kept);
  }
}

}  // namespace

NodeList evaluate_step(QueryContext& ctx, const NodeList& context, const XPathStep& step) {
  NodeList result;
  NodeList candidates;
  std::vector<NodeIndex> stack;
  for (NodeIndex c : context) {
    if (step.predicates.empty()) {
      add_candidates(ctx.table, step, c, stack, result);
      continue;
    }
    candidates.clear();
    add_candidates(ctx.table, step, c, stack, candidates);
    apply_predicates(ctx, step, candidates);
    result.insert(result.end(), candidates.begin(), candidates.end());
  }
  return result;
}

}  // namespace brindlex::xpath
