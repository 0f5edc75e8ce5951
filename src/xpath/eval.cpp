/*
 * Walks an expression tree against one context node and yields a value, a boolean or a node-set.
 * evaluate_expr and evaluate_boolean hand node-set work to evaluate_nodes, which runs location
 * paths step by step, and they call each other for nested operands. The QueryContext passed
 * through all of them holds the variables, the cache of absolute paths and the poll countdown.
 * Node-sets travel as references that may point into that cache or into a variable, so a list is
 * moved only when it sits in the caller's own storage. Unusable values surface as a thrown
 * EvaluationError.
 */
#include "xpath/eval.h"

#include <cmath>

#include "xpath/axes.h"
#include "xpath/node_set.h"
#include "xpath/step.h"

namespace brindlex::xpath {
namespace {

// evaluate_expr sends only the five arithmetic operators here, so the default is never taken. fmod
// keeps the sign of the left side: -5 mod 2 is -1, and 5 mod -2 is 1.
double arithmetic(BinaryOp op, double l, double r) {
  switch (op) {
    case BinaryOp::Add: return l + r;
    case BinaryOp::Sub: return l - r;
    case BinaryOp::Mul: return l * r;
    case BinaryOp::Div: return l / r;  // IEEE: x/0 is +-Infinity, 0/0 NaN
    case BinaryOp::Mod: return std::fmod(l, r);
    default: return NAN;
  }
}

// Calls `fn` on nodes of the node-set `e` yields until it returns true;
// true when it did. A single step without predicates (@id, name, ., ..)
// is walked in place, without building its node-set.
template <typename Fn>
bool any_node(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here, Fn&& fn) {
  // Predicates rule the shortcut out because they need positions within the whole candidate list.
  // Axes not handled by the switch fall through to the general evaluation below it.
  if (e.kind == ExprKind::Path && !e.path->absolute && e.path->steps.size() == 1 &&
      e.path->steps[0].predicates.empty()) {
    const XPathStep& step = e.path->steps[0];
    const NodeTable& t = ctx.table;
    const NodeIndex c = here.node;
    switch (step.axis) {
      case Axis::Child:
        // Index 0 stands for "no node"; it also ends the child and attribute chains walked below.
        if (c == 0 || t[c].kind == kAttribute) return false;
        for (NodeIndex n = t[c].first_child; n != 0; n = t[n].next_sibling) {
          if (passes_test(step, t[n]) && fn(n)) return true;
        }
        return false;
      case Axis::Attribute:
        if (t[c].kind != kElement) return false;
        for (NodeIndex n = t[c].first_attr; n != 0; n = t[n].next_sibling) {
          if (passes_test(step, t[n]) && fn(n)) return true;
        }
        return false;
      case Axis::Self:
        return c != 0 && passes_test(step, t[c]) && fn(c);
      case Axis::Parent: {
        const NodeIndex p = parent_of(t, c);
        return p != 0 && passes_test(step, t[p]) && fn(p);
      }
      default:
        break;
    }
  }
  NodeList storage;
  for (NodeIndex n : evaluate_nodes(ctx, e, here, storage)) {
    if (fn(n)) return true;
  }
  return false;
}

// Judged from the parsed type alone: false does not rule out a variable that turns out to hold a
// node-set.
bool is_node_set(const XPathPredExpr& e) { return e.type == ValueType::NodeSet; }

// A node-set against a value that is not one: some node compares true. A
// literal is compared where it stands, without a copy per candidate.
bool compare_nodes_with_value(QueryContext& ctx, BinaryOp op, const XPathPredExpr& nodes,
                              const XPathPredExpr& other, const EvalContext& here) {
  const NodeTable& t = ctx.table;
  Comparand c;
  XPathValue value;
  std::string storage;
  // value and storage are declared outside this block because c is still used after it ends.
  if (!literal_comparand(other, op, c)) {
    value = evaluate_expr(ctx, other, here);
    // Only evaluation reveals a variable holding a node-set. The nodes stay on the left, matching
    // an operator the caller has already mirrored if needed.
    if (value.kind() == kNodeSet) {
      NodeList storage_nodes;
      return compare_node_sets(op, evaluate_nodes(ctx, nodes, here, storage_nodes), value.nodes(), t);
    }
    c = comparand_of(value, t, storage);
  }
  // Against a boolean the set counts as a whole, by whether it has a node, so an empty set can
  // compare true: with no id attribute, @id = false() compares 0.0 with 0.0.
  if (c.kind == kBoolean) {
    const bool any = any_node(ctx, nodes, here, [](NodeIndex) { return true; });
    return compare_numbers(op, any ? 1.0 : 0.0, c.boolean ? 1.0 : 0.0);
  }
  NodeText text;
  return any_node(ctx, nodes, here, [&](NodeIndex n) { return compare_node(op, t, n, c, text); });
}

bool compare(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here) {
  const XPathPredExpr& left = *e.operands[0];
  const XPathPredExpr& right = *e.operands[1];
  const NodeTable& t = ctx.table;
  if (is_node_set(left) && is_node_set(right)) {
    NodeList left_storage, right_storage;
    const NodeList& l = evaluate_nodes(ctx, left, here, left_storage);
    const NodeList& r = evaluate_nodes(ctx, right, here, right_storage);
    // Charged before the comparison starts, so a poll hook that throws stops it in advance.
    ctx.tick(static_cast<std::uint32_t>(l.size() + r.size()));
    return compare_node_sets(e.op, l, r, t);
  }
  if (is_node_set(left)) return compare_nodes_with_value(ctx, e.op, left, right, here);
  // Swapping the sides needs the mirrored operator: 5 < @n is tested as @n > 5.
  if (is_node_set(right)) return compare_nodes_with_value(ctx, mirrored_comparison(e.op), right, left, here);
  // Neither is known to be a node-set until evaluated (variables).
  const XPathValue l = evaluate_expr(ctx, left, here);
  const XPathValue r = evaluate_expr(ctx, right, here);
  return compare_values(e.op, l, r, t);
}

// Being noreturn, it can close evaluate_nodes without a return value.
[[noreturn]] void not_a_node_set() { throw EvaluationError{"not a node-set"}; }

const XPathValue& variable(QueryContext& ctx, const XPathPredExpr& e) {
  auto found = ctx.variables.find(e.literal);
  if (found == ctx.variables.end()) throw EvaluationError{"unknown variable $" + e.literal};
  return found->second;
}

// The predicates see the base set as one list, so (//a)[1]/b takes the first of all the a nodes,
// then its b children.
NodeList filter(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here) {
  NodeList storage;
  const NodeList& base = evaluate_nodes(ctx, *e.operands[0], here, storage);
  // A list held by the cache or a variable is copied, since apply_predicates changes it in place
  // and later uses must find it whole.
  NodeList nodes = &base == &storage ? std::move(storage) : base;
  apply_predicates(ctx, e.predicates, nodes);
  if (e.path) nodes = evaluate_path(ctx, *e.path, std::move(nodes));
  return nodes;
}

}  // namespace

NodeList evaluate_path(QueryContext& ctx, const LocationPath& path, NodeList working) {
  if (path.absolute) working = NodeList{1};
  const std::vector<XPathStep>& steps = path.steps;
  for (std::size_t i = 0; i < steps.size() && !working.empty(); ++i) {
    // The pair is done as one step. For //a/b the steps are descendant-or-self, a, b: i = 0
    // consumes the first two, and the extra increment makes the next round start at b. As the last
    // step it has no partner and is evaluated normally.
    if (is_plain_descendant_or_self(steps[i]) && i + 1 < steps.size()) {
      working = evaluate_step_below(ctx, working, steps[i + 1]);
      ++i;
    } else {
      working = evaluate_step(ctx, working, steps[i]);
    }
  }
  return working;
}

const NodeList& evaluate_nodes(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here,
                               NodeList& storage) {
  switch (e.kind) {
    case ExprKind::Path:
      if (e.path->absolute) {
        // Keyed by the address of the expression, so the tree must outlive the context's use and a
        // path written twice is evaluated twice.
        auto cached = ctx.absolute_paths.find(&e);
        if (cached != ctx.absolute_paths.end()) return cached->second;
        // References to unordered_map elements survive a rehash, so a left operand's cached list
        // stays valid while the right operand adds its own.
        return ctx.absolute_paths.emplace(&e, evaluate_path(ctx, *e.path, NodeList{})).first->second;
      }
      storage = evaluate_path(ctx, *e.path, NodeList{here.node});
      return storage;
    case ExprKind::Filter:
      storage = filter(ctx, e, here);
      return storage;
    case ExprKind::Variable: {
      const XPathValue& v = variable(ctx, e);
      if (v.kind() != kNodeSet) not_a_node_set();
      return v.nodes();
    }
    case ExprKind::Binary:
      if (e.op == BinaryOp::Union) {
        NodeList left_storage, right_storage;
        if (e.operands.size() == 2) {
          // Both lists must be alive at once, hence a separate storage for each side.
          storage = merge_node_sets(evaluate_nodes(ctx, *e.operands[0], here, left_storage),
                                    evaluate_nodes(ctx, *e.operands[1], here, right_storage));
          return storage;
        }
        // Many branches: gathered, then put in order once.
        for (const ExprPtr& branch : e.operands) {
          // One storage serves every branch, because its nodes are copied out before the next
          // branch overwrites it.
          const NodeList& nodes = evaluate_nodes(ctx, *branch, here, left_storage);
          storage.insert(storage.end(), nodes.begin(), nodes.end());
        }
        to_node_set(storage);
        return storage;
      }
      break;
    case ExprKind::FunctionCall: {
      XPathValue v = call_function(ctx, e, here);
      if (v.kind() != kNodeSet) not_a_node_set();
      // v dies with this block, so its list is moved out instead of being returned by reference.
      storage = std::move(v.nodes());
      return storage;
    }
    default:
      break;
  }
  not_a_node_set();
}

XPathValue evaluate_expr(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here) {
  switch (e.kind) {
    case ExprKind::Number:
      return XPathValue::of_number(e.number);
    case ExprKind::String:
      return XPathValue::of_string(e.literal);
    case ExprKind::Variable:
      return variable(ctx, e);
    case ExprKind::FunctionCall:
      return call_function(ctx, e, here);
    case ExprKind::Negate:
      return XPathValue::of_number(-to_number(evaluate_expr(ctx, *e.operands[0], here), ctx.table));
    case ExprKind::Path:
    case ExprKind::Filter: {
      NodeList storage;
      const NodeList& nodes = evaluate_nodes(ctx, e, here, storage);
      return XPathValue::of_nodes(&nodes == &storage ? std::move(storage) : nodes);
    }
    case ExprKind::Binary:
      break;
  }
  // Only Binary expressions get this far; every other kind has returned.
  switch (e.op) {
    case BinaryOp::And:
    case BinaryOp::Or:
      // evaluate_boolean settles these two operators itself and does not come back here with the
      // same expression, so the mutual recursion ends.
      return XPathValue::of_boolean(evaluate_boolean(ctx, e, here));
    case BinaryOp::Union: {
      NodeList storage;
      const NodeList& nodes = evaluate_nodes(ctx, e, here, storage);
      return XPathValue::of_nodes(&nodes == &storage ? std::move(storage) : nodes);
    }
    default:
      if (is_comparison(e.op)) return XPathValue::of_boolean(compare(ctx, e, here));
      return XPathValue::of_number(arithmetic(e.op, to_number(evaluate_expr(ctx, *e.operands[0], here), ctx.table),
                                              to_number(evaluate_expr(ctx, *e.operands[1], here), ctx.table)));
  }
}

bool evaluate_boolean(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here) {
  if (e.kind == ExprKind::Binary) {
    if (e.op == BinaryOp::And) {
      return evaluate_boolean(ctx, *e.operands[0], here) && evaluate_boolean(ctx, *e.operands[1], here);
    }
    if (e.op == BinaryOp::Or) {
      return evaluate_boolean(ctx, *e.operands[0], here) || evaluate_boolean(ctx, *e.operands[1], here);
    }
    if (is_comparison(e.op)) return compare(ctx, e, here);
  }
  // Unions arrive here too. One node is enough, though a set that any_node cannot walk in place is
  // still built in full first.
  if (e.type == ValueType::NodeSet) return any_node(ctx, e, here, [](NodeIndex) { return true; });
  return to_boolean(evaluate_expr(ctx, e, here));
}

}  // namespace brindlex::xpath
