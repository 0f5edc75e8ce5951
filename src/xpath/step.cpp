#include "xpath/step.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/prefetch_ahead.h"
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
      return is_character_data(kind) &&
             (step.axis == Axis::Child || step.axis == Axis::Descendant ||
              step.axis == Axis::DescendantOrSelf || step.axis == Axis::Following ||
              step.axis == Axis::Preceding);
    case NodeTest::Comment:
      return kind == kComment && step.axis == Axis::Child;
  }
  return false;
}

// Siblings lie a subtree apart, and each hop of a walk along them waits on
// the previous one: several pages are warmed ahead of it.
constexpr unsigned kSiblingPagesAhead = 4;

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

// The element whose attribute list holds the attribute record `attr`:
// parsed tables place it just before its attributes; others are searched.
NodeIndex owner_element(const NodeTable& t, NodeIndex attr) {
  auto owns = [&](NodeIndex e) {
    if (t[e].kind != kElement) return false;
    for (NodeIndex a = t[e].first_attr; a != 0; a = t[a].next_sibling) {
      if (a == attr) return true;
    }
    return false;
  };
  NodeIndex before = attr;
  while (before > 2 && t[before - 1].kind == kAttribute) --before;
  if (before > 2 && owns(before - 1)) return before - 1;
  for (NodeIndex e = 2; e < t.count; ++e) {
    if (owns(e)) return e;
  }
  return 0;
}

// Where the following and preceding axes of `c` are taken from: an
// attribute's element stands in for it.
NodeIndex order_axis_origin(const NodeTable& t, NodeIndex c) {
  if (c <= 1) return 0;  // the null and the document record: nothing around them
  return t[c].kind == kAttribute ? owner_element(t, c) : c;
}

// Adds the subtree of `top` (itself included) in document order, as long
// as `out` holds fewer than `limit` nodes.
void add_subtree(const NodeTable& t, const XPathStep& step, NodeIndex top,
                 std::vector<NodeIndex>& stack, NodeList& out, std::size_t limit) {
  stack.clear();
  stack.push_back(top);
  while (!stack.empty() && out.size() < limit) {
    NodeIndex n = stack.back();
    stack.pop_back();
    if (passes_test(step, t[n])) out.push_back(n);
    std::size_t first = stack.size();
    for (NodeIndex k = t[n].first_child; k != 0; k = t[k].next_sibling) stack.push_back(k);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }
}

// Everything after `c` in document order but its own subtree, nearest
// first. After an attribute come its element's content and then what
// follows the element.
void add_following(const NodeTable& t, const XPathStep& step, NodeIndex c,
                   std::vector<NodeIndex>& stack, NodeList& out, std::size_t limit) {
  NodeIndex origin = order_axis_origin(t, c);
  if (origin == 0) return;
  limit = limit == static_cast<std::size_t>(-1) ? limit : out.size() + limit;
  if (origin != c) {
    for (NodeIndex k = t[origin].first_child; k != 0 && out.size() < limit; k = t[k].next_sibling) {
      add_subtree(t, step, k, stack, out, limit);
    }
  }
  for (NodeIndex n = origin; n > 1 && out.size() < limit; n = find_parent(t, n)) {
    for (NodeIndex s = t[n].next_sibling; s != 0 && out.size() < limit; s = t[s].next_sibling) {
      add_subtree(t, step, s, stack, out, limit);
    }
  }
}

// Everything before `c` in document order but its ancestors, nearest first
// (reverse document order). An attribute's are those of its element.
void add_preceding(const NodeTable& t, const XPathStep& step, NodeIndex c,
                   std::vector<NodeIndex>& stack, NodeList& out, std::size_t limit) {
  NodeIndex origin = order_axis_origin(t, c);
  if (origin == 0) return;
  limit = limit == static_cast<std::size_t>(-1) ? limit : out.size() + limit;
  if (t.contiguous_subtrees) {
    // Index order is document order: walk back from the origin, stepping
    // over attributes and the ancestors met on the way.
    NodeIndex ancestor = find_parent(t, origin);
    for (NodeIndex i = origin - 1; i >= 2 && out.size() < limit; --i) {
      if (i == ancestor) {
        ancestor = find_parent(t, i);
      } else if (t[i].kind != kAttribute && passes_test(step, t[i])) {
        out.push_back(i);
      }
    }
    return;
  }
  NodeList subtree;
  std::vector<NodeIndex> siblings;
  XPathStep any_node;
  any_node.test = NodeTest::Node;
  for (NodeIndex n = origin; n > 1;) {
    NodeIndex parent = find_parent(t, n);
    if (parent == 0) return;
    siblings.clear();
    for (NodeIndex s = t[parent].first_child; s != 0 && s != n; s = t[s].next_sibling) {
      siblings.push_back(s);
    }
    for (auto s = siblings.rbegin(); s != siblings.rend(); ++s) {
      subtree.clear();
      add_subtree(t, any_node, *s, stack, subtree, static_cast<std::size_t>(-1));
      for (auto m = subtree.rbegin(); m != subtree.rend(); ++m) {
        if (out.size() >= limit) return;
        if (passes_test(step, t[*m])) out.push_back(*m);
      }
    }
    n = parent;
  }
}

// `limit` caps the number of child candidates: a leading predicate that
// selects a fixed position never looks past it.
void add_candidates(const NodeTable& t, const XPathStep& step, NodeIndex c,
                    std::vector<NodeIndex>& stack, NodeList& out,
                    std::size_t limit = static_cast<std::size_t>(-1)) {
  auto add_if = [&](NodeIndex n) {
    if (passes_test(step, t[n])) out.push_back(n);
  };
  switch (step.axis) {
    case Axis::Child:
      if (step.test == NodeTest::Name) {
        // The common case, kept tight: the walk is a chain of dependent loads.
        const std::size_t length = step.name.size();
        for (NodeIndex n = t[c].first_child; n != 0 && limit != 0; n = t[n].next_sibling) {
          const NodeRecord& r = t[n];
          prefetch_pages_ahead(r, kSiblingPagesAhead);
          if (r.kind == kElement && node_name(r).equals(step.name.data(), length)) {
            out.push_back(n);
            --limit;
          }
        }
        break;
      }
      for (NodeIndex n = t[c].first_child; n != 0 && limit != 0; n = t[n].next_sibling) {
        prefetch_pages_ahead(t[n], kSiblingPagesAhead);
        if (passes_test(step, t[n])) {
          out.push_back(n);
          --limit;
        }
      }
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
    case Axis::Following:
      add_following(t, step, c, stack, out, limit);
      break;
    case Axis::Preceding:
      add_preceding(t, step, c, stack, out, limit);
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

// The position a predicate selects when it does not depend on the candidate:
// a number literal or last(). 0 when it selects nothing, -1 when the
// predicate has to be evaluated per candidate.
long long constant_position(const XPathPredExpr& e, std::uint64_t size) {
  if (e.kind == ExprKind::FunctionCall && e.function_name == "last") return static_cast<long long>(size);
  if (e.kind != ExprKind::Number) return -1;
  double x = e.number;
  if (!(x >= 1.0) || !(x < static_cast<double>(size) + 1.0)) return 0;
  return static_cast<long long>(x);
}

void apply_predicates(QueryContext& ctx, const XPathStep& step, NodeList& candidates) {
  for (const ExprPtr& predicate : step.predicates) {
    if (candidates.empty()) return;
    std::uint64_t size = candidates.size();
    long long fixed = constant_position(*predicate, size);
    if (fixed >= 0) {
      if (fixed == 0) {
        candidates.clear();
      } else {
        candidates[0] = candidates[static_cast<std::size_t>(fixed - 1)];
        candidates.resize(1);
      }
      continue;
    }
    std::size_t kept = 0;
    for (std::uint64_t k = 1; k <= size; ++k) {
      NodeIndex node = candidates[k - 1];
      if (keeps(evaluate_expr(ctx, *predicate, node, k, size), k)) candidates[kept++] = node;
    }
    candidates.resize(kept);
  }
}

// How many candidates the step's predicates can possibly look at: the
// position a leading number predicate selects, or no limit.
std::size_t candidate_limit(const XPathStep& step) {
  constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  if (step.predicates.empty()) return kNoLimit;
  const XPathPredExpr& first = *step.predicates.front();
  if (first.kind != ExprKind::Number) return kNoLimit;
  double x = first.number;
  if (!(x >= 1.0) || !(x < 4294967296.0)) return kNoLimit;
  return static_cast<std::size_t>(x);
}

// Scratch lists reused across the context nodes of one step.
struct StepScratch {
  NodeList candidates;
  std::vector<NodeIndex> stack;
};

void append_step_results(QueryContext& ctx, NodeIndex c, const XPathStep& step,
                         StepScratch& scratch, NodeList& result) {
  // The preceding axis counts positions from the nearest node but lists
  // its nodes in document order.
  const bool reverse = step.axis == Axis::Preceding;
  if (step.predicates.empty() && !reverse) {
    add_candidates(ctx.table, step, c, scratch.stack, result);
    return;
  }
  scratch.candidates.clear();
  add_candidates(ctx.table, step, c, scratch.stack, scratch.candidates, candidate_limit(step));
  apply_predicates(ctx, step, scratch.candidates);
  if (reverse) {
    result.insert(result.end(), scratch.candidates.rbegin(), scratch.candidates.rend());
  } else {
    result.insert(result.end(), scratch.candidates.begin(), scratch.candidates.end());
  }
}

}  // namespace

NodeList evaluate_step(QueryContext& ctx, const NodeList& context, const XPathStep& step) {
  NodeList result;
  StepScratch scratch;
  for (NodeIndex c : context) append_step_results(ctx, c, step, scratch, result);
  return result;
}

bool is_plain_descendant_or_self(const XPathStep& step) {
  return step.axis == Axis::DescendantOrSelf && step.test == NodeTest::Node &&
         step.predicates.empty();
}

namespace {

// A child step applied to every node of each context node's subtree, on a
// table whose subtrees are contiguous index runs: one forward scan of the
// run finds the matches and their parents; the matches are then grouped by
// parent (parents in document order, as the step-by-step evaluation lists
// them) and the predicates applied per group.
NodeList child_step_below_by_scan(QueryContext& ctx, const NodeList& context, const XPathStep& step) {
  const NodeTable& t = ctx.table;
  NodeList result;
  StepScratch scratch;
  struct Match {
    NodeIndex parent;
    NodeIndex node;
  };
  struct Open {
    NodeIndex node;
    NodeIndex end;
  };
  std::vector<Match> matches;
  std::vector<Open> open;
  for (NodeIndex c : context) {
    if (t[c].first_child == 0) continue;
    NodeIndex end = subtree_end(t, c);
    matches.clear();
    open.clear();
    open.push_back({c, end});
    const bool by_name = step.test == NodeTest::Name;
    const std::size_t length = step.name.size();
    for (NodeIndex i = c + 1; i < end; ++i) {
      const NodeRecord& r = t[i];
      if (r.kind == kAttribute) continue;
      while (open.back().end <= i) open.pop_back();
      bool match = by_name ? r.kind == kElement && node_name(r).equals(step.name.data(), length)
                           : passes_test(step, r);
      // Entries are filled field by field: built whole in a temporary, they
      // were stored as two halves and read back as one word, a load that
      // waited on store forwarding for most of the scan's time.
      if (match) {
        const NodeIndex parent = open.back().node;
        Match& m = matches.emplace_back();
        m.parent = parent;
        m.node = i;
      }
      if (r.first_child != 0) {
        const NodeIndex until = r.next_sibling ? r.next_sibling : open.back().end;
        Open& entry = open.emplace_back();
        entry.node = i;
        entry.end = until;
      }
    }
    auto by_parent = [](const Match& a, const Match& b) { return a.parent < b.parent; };
    if (!std::is_sorted(matches.begin(), matches.end(), by_parent)) {
      std::stable_sort(matches.begin(), matches.end(), by_parent);
    }
    for (std::size_t g = 0; g < matches.size();) {
      std::size_t h = g;
      scratch.candidates.clear();
      while (h < matches.size() && matches[h].parent == matches[g].parent) {
        scratch.candidates.push_back(matches[h++].node);
      }
      apply_predicates(ctx, step, scratch.candidates);
      result.insert(result.end(), scratch.candidates.begin(), scratch.candidates.end());
      g = h;
    }
  }
  return result;
}

}  // namespace

NodeList evaluate_step_below(QueryContext& ctx, const NodeList& context, const XPathStep& step) {
  const NodeTable& t = ctx.table;
  if (t.contiguous_subtrees && step.axis == Axis::Child) {
    return child_step_below_by_scan(ctx, context, step);
  }
  NodeList result;
  StepScratch scratch;
  // Pre-order walk of each context node's subtree; `pending` holds the next
  // sibling to resume at for every level entered, so no list of the
  // (possibly huge) subtree is ever built.
  std::vector<NodeIndex> pending;
  for (NodeIndex c : context) {
    append_step_results(ctx, c, step, scratch, result);
    pending.clear();
    NodeIndex n = t[c].first_child;
    while (n != 0) {
      append_step_results(ctx, n, step, scratch, result);
      if (t[n].first_child != 0) {
        pending.push_back(t[n].next_sibling);
        n = t[n].first_child;
      } else {
        n = t[n].next_sibling;
      }
      while (n == 0 && !pending.empty()) {
        n = pending.back();
        pending.pop_back();
      }
    }
  }
  return result;
}

}  // namespace brindlex::xpath
