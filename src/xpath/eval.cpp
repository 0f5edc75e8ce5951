#include "xpath/eval.h"

#include <cmath>

#include "xpath/node_set.h"
#include "xpath/step.h"

namespace brindlex::xpath {
namespace {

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

// One side of a comparison; a node-set side is read by reference.
struct Operand {
  XPathValue value;
  NodeList storage;
  const NodeList* nodes = nullptr;
};

void read_operand(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here, Operand& out) {
  if (e.type == ValueType::NodeSet) {
    out.nodes = &evaluate_nodes(ctx, e, here, out.storage);
    return;
  }
  out.value = evaluate_expr(ctx, e, here);
  if (out.value.kind() == kNodeSet) out.nodes = &out.value.nodes();
}

bool compare(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here) {
  Operand l, r;
  read_operand(ctx, *e.operands[0], here, l);
  read_operand(ctx, *e.operands[1], here, r);
  const NodeTable& t = ctx.table;
  if (l.nodes && r.nodes) {
    ctx.tick(static_cast<std::uint32_t>(l.nodes->size() + r.nodes->size()));
    return compare_node_sets(e.op, *l.nodes, *r.nodes, t);
  }
  if (l.nodes) return compare_nodes_with(e.op, *l.nodes, r.value, t);
  if (r.nodes) return compare_with_nodes(e.op, l.value, *r.nodes, t);
  return compare_values(e.op, l.value, r.value, t);
}

[[noreturn]] void not_a_node_set() { throw EvaluationError{"not a node-set"}; }

const XPathValue& variable(QueryContext& ctx, const XPathPredExpr& e) {
  auto found = ctx.variables.find(e.literal);
  if (found == ctx.variables.end()) throw EvaluationError{"unknown variable $" + e.literal};
  return found->second;
}

NodeList filter(QueryContext& ctx, const XPathPredExpr& e, const EvalContext& here) {
  NodeList storage;
  const NodeList& base = evaluate_nodes(ctx, *e.operands[0], here, storage);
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
        auto cached = ctx.absolute_paths.find(&e);
        if (cached != ctx.absolute_paths.end()) return cached->second;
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
          storage = merge_node_sets(evaluate_nodes(ctx, *e.operands[0], here, left_storage),
                                    evaluate_nodes(ctx, *e.operands[1], here, right_storage));
          return storage;
        }
        // Many branches: gathered, then put in order once.
        for (const ExprPtr& branch : e.operands) {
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
  switch (e.op) {
    case BinaryOp::And:
    case BinaryOp::Or:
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
  if (e.type == ValueType::NodeSet) {
    NodeList storage;
    return !evaluate_nodes(ctx, e, here, storage).empty();
  }
  return to_boolean(evaluate_expr(ctx, e, here));
}

}  // namespace brindlex::xpath
