#include "xpath/step.h"

#include <algorithm>
#include <cmath>

#include "xpath/attribute_test.h"
#include "xpath/axes.h"
#include "xpath/eval.h"
#include "xpath/node_set.h"

namespace brindlex::xpath {
namespace {

// A predicate's value keeps a candidate when it is a number equal to the
// candidate's position, or otherwise when it is true.
bool keeps(const XPathValue& v, std::uint64_t position) {
  if (v.kind() != kNumber) return to_boolean(v);
  return v.number() == static_cast<double>(position);
}

// A predicate that does not read the candidate may select a position
// outright: a number literal, or last(). Returns false when it has to be
// evaluated per candidate; otherwise sets `position` (0: selects nothing).
bool constant_position(const XPathPredExpr& e, std::uint64_t size, std::uint64_t& position) {
  if (e.kind == ExprKind::FunctionCall && e.literal == "last") {
    position = size;
    return true;
  }
  if (e.kind != ExprKind::Number) return false;
  const double x = e.number;
  position = (x >= 1.0 && x <= static_cast<double>(size) && x == std::floor(x))
                 ? static_cast<std::uint64_t>(x)
                 : 0;
  return true;
}

// How many candidates the predicates can possibly look at: the position a
// leading number predicate selects, or no limit.
std::size_t candidate_limit(const XPathStep& step) {
  if (step.predicates.empty()) return kNoLimit;
  const XPathPredExpr& first = *step.predicates.front();
  if (first.kind != ExprKind::Number) return kNoLimit;
  const double x = first.number;
  if (!(x >= 1.0) || !(x < 4294967296.0) || x != std::floor(x)) return kNoLimit;
  return static_cast<std::size_t>(x);
}

// A predicate whose value cannot depend on the candidate's position: not a
// number (which would select a position) and not reading position() or
// last().
bool is_positional(const XPathPredExpr& e) {
  return e.uses_position || e.type == ValueType::Number || e.type == ValueType::Any;
}

bool any_positional(const std::vector<ExprPtr>& predicates) {
  for (const ExprPtr& p : predicates) {
    if (is_positional(*p)) return true;
  }
  return false;
}

// Predicates that ignore positions, each recognised once as an attribute
// test where it is one, then tested on candidates.
struct PositionFreeChecks {
  const std::vector<ExprPtr>& predicates;
  std::vector<AttributeTest> tests;
  NodeText scratch;

  explicit PositionFreeChecks(const std::vector<ExprPtr>& all) : predicates(all) {
    tests.reserve(all.size());
    for (const ExprPtr& p : all) tests.push_back(attribute_test_of(*p));
  }

  bool hold_for(QueryContext& ctx, NodeIndex node) {
    for (std::size_t i = 0; i < predicates.size(); ++i) {
      if (!predicate_holds(ctx, *predicates[i], tests[i], EvalContext{node, 1, 1}, scratch)) return false;
    }
    return true;
  }
};

}  // namespace

void apply_predicates(QueryContext& ctx, const std::vector<ExprPtr>& predicates, NodeList& candidates) {
  for (const ExprPtr& predicate : predicates) {
    if (candidates.empty()) return;
    const std::uint64_t size = candidates.size();
    std::uint64_t fixed;
    if (constant_position(*predicate, size, fixed)) {
      if (fixed == 0) {
        candidates.clear();
      } else {
        candidates[0] = candidates[fixed - 1];
        candidates.resize(1);
      }
      continue;
    }
    std::size_t kept = 0;
    const bool positional = is_positional(*predicate);
    const AttributeTest attributes = positional ? AttributeTest{} : attribute_test_of(*predicate);
    NodeText scratch;
    for (std::uint64_t k = 1; k <= size; ++k) {
      ctx.tick();
      const NodeIndex node = candidates[k - 1];
      const EvalContext here{node, k, size};
      const bool keep = positional ? keeps(evaluate_expr(ctx, *predicate, here), k)
                                   : predicate_holds(ctx, *predicate, attributes, here, scratch);
      if (keep) candidates[kept++] = node;
    }
    candidates.resize(kept);
  }
}

NodeList evaluate_step(QueryContext& ctx, const NodeList& context, const XPathStep& step) {
  NodeList result;
  NodeList candidates;
  const bool reverse = is_reverse_axis(step.axis);
  const std::size_t limit = candidate_limit(step);
  for (NodeIndex c : context) {
    ctx.tick();
    const std::size_t from = result.size();
    if (step.predicates.empty()) {
      collect_axis(ctx, step, c, result);
      // Siblings share their parent: a repeat is dropped at once, so the
      // parents of a node-set mostly come out in order already.
      if (step.axis == Axis::Parent && result.size() - from == 1 && from > 0 && result[from - 1] == result[from]) {
        result.pop_back();
      }
    } else {
      candidates.clear();
      collect_axis(ctx, step, c, candidates, limit);
      apply_predicates(ctx, step.predicates, candidates);
      result.insert(result.end(), candidates.begin(), candidates.end());
    }
    // Reverse axes list nearest first; each context's share goes back into
    // document order here, so one context needs no sorting at all.
    if (reverse) std::reverse(result.begin() + static_cast<std::ptrdiff_t>(from), result.end());
  }
  to_node_set(result);
  return result;
}

namespace {

// Appends to `out` the indices in [begin, end) whose records `keep` keeps.
// The records are read through a local pointer: `out` growing cannot move
// them, which the compiler cannot know of the table's own.
template <typename Keep>
void scan_records(const NodeRecord* records, NodeIndex begin, NodeIndex end, NodeList& out, Keep keep) {
  for (NodeIndex i = begin; i < end; ++i) {
    if (keep(records[i])) out.push_back(i);
  }
}

// A child or attribute step below every node of each context node's
// subtree, on a table whose subtrees are contiguous index runs: that is
// every non-attribute (or every attribute) record of the run, so one
// forward scan finds them in document order. Positional predicates count
// within each parent, so their matches are grouped by parent first.
NodeList step_below_by_scan(QueryContext& ctx, const NodeList& context, const XPathStep& step) {
  const NodeTable& t = ctx.table;
  const bool attributes = step.axis == Axis::Attribute;
  const bool by_name = step.test == NodeTest::Name && (step.name.empty() || step.name.back() != ':');
  const std::uint8_t principal = attributes ? kAttribute : kElement;
  const bool positional = any_positional(step.predicates);
  NodeList result;
  NodeList matches;
  NodeIndex covered_end = 0;
  PositionFreeChecks checks(step.predicates);
  for (NodeIndex c : context) {
    // A context inside one already scanned adds nothing new.
    if (c < covered_end || t[c].kind == kAttribute) continue;
    const NodeIndex end = subtree_end(t, c);
    covered_end = end;
    matches.clear();
    ctx.tick(end - c);
    // The test is chosen once per range, so that each loop is tight.
    if (by_name) {
      const char* name = step.name.data();
      const std::size_t length = step.name.size();
      scan_records(t.nodes, c + 1, end, matches, [&](const NodeRecord& r) {
        return r.kind == principal && node_name(r).equals(name, length) &&
               !(attributes && is_namespace_declaration(r));
      });
    } else if (step.test == NodeTest::Any) {
      scan_records(t.nodes, c + 1, end, matches, [&](const NodeRecord& r) {
        return r.kind == principal && !(attributes && is_namespace_declaration(r));
      });
    } else {
      scan_records(t.nodes, c + 1, end, matches, [&](const NodeRecord& r) {
        return (r.kind == kAttribute) == attributes && passes_test(step, r);
      });
    }
    if (step.predicates.empty()) {
      result.insert(result.end(), matches.begin(), matches.end());
    } else if (!positional) {
      for (NodeIndex m : matches) {
        ctx.tick();
        if (checks.hold_for(ctx, m)) result.push_back(m);
      }
    } else {
      struct Match {
        NodeIndex parent;
        NodeIndex node;
      };
      std::vector<Match> grouped;
      grouped.reserve(matches.size());
      for (NodeIndex m : matches) grouped.push_back(Match{parent_of(t, m), m});
      std::stable_sort(grouped.begin(), grouped.end(),
                       [](const Match& a, const Match& b) { return a.parent < b.parent; });
      NodeList kept;
      NodeList group;
      for (std::size_t g = 0; g < grouped.size();) {
        std::size_t h = g;
        group.clear();
        while (h < grouped.size() && grouped[h].parent == grouped[g].parent) group.push_back(grouped[h++].node);
        apply_predicates(ctx, step.predicates, group);
        kept.insert(kept.end(), group.begin(), group.end());
        g = h;
      }
      to_node_set(kept);
      result.insert(result.end(), kept.begin(), kept.end());
    }
  }
  return result;
}

}  // namespace

NodeList evaluate_step_below(QueryContext& ctx, const NodeList& context, const XPathStep& step) {
  if (ctx.table.contiguous_subtrees && (step.axis == Axis::Child || step.axis == Axis::Attribute)) {
    return step_below_by_scan(ctx, context, step);
  }
  XPathStep all;
  all.axis = Axis::DescendantOrSelf;
  all.test = NodeTest::Node;
  return evaluate_step(ctx, evaluate_step(ctx, context, all), step);
}

}  // namespace brindlex::xpath
