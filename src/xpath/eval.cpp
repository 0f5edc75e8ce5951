#include "xpath/eval.h"

#include <cmath>

#include "xpath/query.h"

namespace brindlex::xpath {
namespace {

bool is_comparison(BinaryOp op) { return op >= BinaryOp::Eq && op <= BinaryOp::Ge; }

// Comparisons against literals and attributes read their bytes in place.
bool slice_operand(const QueryContext& ctx, const XPathPredExpr& e, NodeIndex node,
                   Comparand& out, std::string& storage) {
  switch (e.kind) {
    case ExprKind::String:
      out = text_comparand(e.literal.data(), e.literal.size());
      return true;
    case ExprKind::Number:
      out = number_comparand(e.number, storage);
      return true;
    case ExprKind::AttributeRef:
      if (e.literal == "*") return false;
      {
        Slice v = attribute_value(ctx.table, node, e.literal.data(), e.literal.size());
        out = text_comparand(v.data, v.size);
      }
      return true;
    default:
      return false;
  }
}

Comparand node_comparand(const NodeTable& t, NodeIndex n, std::string& storage) {
  Slice v;
  if (t[n].kind == kAttribute) {
    v = node_value(t, n);
  } else if (!string_value_in_place(t, n, v)) {
    storage = string_value(t, n);
    return text_comparand(storage.data(), storage.size());
  }
  return text_comparand(v.data, v.size);
}

bool compare(const NodeTable& t, BinaryOp op, const XPathValue& left, const XPathValue& right) {
  bool left_set = left.kind() == kNodeSet, right_set = right.kind() == kNodeSet;
  if (!left_set && !right_set) return compare_values(op, left, right, t);
  std::string ls, rs;
  if (left_set && right_set) {
    for (NodeIndex m : left.nodes()) {
      Comparand l = node_comparand(t, m, ls);
      for (NodeIndex n : right.nodes()) {
        if (compare_comparands(op, l, node_comparand(t, n, rs))) return true;
      }
    }
    return false;
  }
  if (right_set) {
    Comparand l = value_comparand(left, t, ls);
    for (NodeIndex n : right.nodes()) {
      if (compare_comparands(op, l, node_comparand(t, n, rs))) return true;
    }
    return false;
  }
  Comparand r = value_comparand(right, t, rs);
  for (NodeIndex m : left.nodes()) {
    if (compare_comparands(op, node_comparand(t, m, ls), r)) return true;
  }
  return false;
}

XPathValue evaluate_binary(QueryContext& ctx, const XPathPredExpr& e, NodeIndex node,
                           std::uint64_t position, std::uint64_t size) {
  const XPathPredExpr& left_expr = *e.operands[0];
  const XPathPredExpr& right_expr = *e.operands[1];
  if (is_comparison(e.op)) {
    Comparand l, r;
    std::string ls, rs;
    if (slice_operand(ctx, left_expr, node, l, ls) && slice_operand(ctx, right_expr, node, r, rs)) {
      return XPathValue::of_boolean(compare_comparands(e.op, l, r));
    }
  }
  XPathValue left = evaluate_expr(ctx, left_expr, node, position, size);
  XPathValue right = evaluate_expr(ctx, right_expr, node, position, size);
  const NodeTable& t = ctx.table;
  switch (e.op) {
    case BinaryOp::Add:
      return XPathValue::of_number(to_number(left, t) + to_number(right, t));
    case BinaryOp::Sub:
      return XPathValue::of_number(to_number(left, t) - to_number(right, t));
    case BinaryOp::Mul:
      return XPathValue::of_number(to_number(left, t) * to_number(right, t));
    case BinaryOp::Div: {
      double r = to_number(right, t);
      if (r == 0.0) return XPathValue::of_number(INFINITY);
      return XPathValue::of_number(to_number(left, t) / r);
    }
    case BinaryOp::Mod:
      return XPathValue::of_number(std::fmod(to_number(left, t), to_number(right, t)));
    case BinaryOp::And:
      return XPathValue::of_boolean(to_boolean(left) && to_boolean(right));
    case BinaryOp::Or:
      return XPathValue::of_boolean(to_boolean(left) || to_boolean(right));
    default:
      return XPathValue::of_boolean(compare(t, e.op, left, right));
  }
}

const ParsedQuery& cached_path(QueryContext& ctx, const XPathPredExpr& e) {
  auto& slot = ctx.path_cache[&e];
  if (!slot) slot = std::make_unique<ParsedQuery>(parse_query(e.path_text));
  return *slot;
}

}  // namespace

XPathValue evaluate_expr(QueryContext& ctx, const XPathPredExpr& e, NodeIndex node,
                         std::uint64_t position, std::uint64_t size) {
  DepthGuard guard(ctx);
  if (guard.exceeded()) return XPathValue::of_string(std::string());
  switch (e.kind) {
    case ExprKind::Number:
      return XPathValue::of_number(e.number);
    case ExprKind::String:
      return XPathValue::of_string(e.literal);
    case ExprKind::FunctionCall:
      return call_function(CallArguments{ctx, e, node, position, size});
    case ExprKind::Binary:
      return evaluate_binary(ctx, e, node, position, size);
    case ExprKind::Negate:
      return XPathValue::of_number(
          -to_number(evaluate_expr(ctx, *e.operands[0], node, position, size), ctx.table));
    case ExprKind::AttributeRef:
      if (e.literal == "*") return XPathValue::of_boolean(ctx.table[node].first_attr != 0);
      return XPathValue::of_string(
          attribute_value(ctx.table, node, e.literal.data(), e.literal.size()).to_string());
    case ExprKind::Path:
      if (e.path) return XPathValue::of_nodes(evaluate_path(ctx, *e.path, NodeList{node}));
      return XPathValue::of_nodes(evaluate_query(ctx, cached_path(ctx, e), NodeList{node}));
  }
  return XPathValue::of_string(std::string());
}

XPathValue CallArguments::value(std::size_t i) const {
  return evaluate_expr(ctx, *call.operands[i], node, position, size);
}

std::string CallArguments::string(std::size_t i) const {
  return i < count() ? to_string(value(i), ctx.table) : std::string();
}

double CallArguments::number(std::size_t i) const {
  return i < count() ? to_number(value(i), ctx.table) : NAN;
}

bool CallArguments::boolean() const { return count() > 0 && to_boolean(value(0)); }

NodeList CallArguments::nodes() const {
  if (count() == 0) return {};
  const XPathPredExpr& first = *call.operands[0];
  if (first.kind == ExprKind::AttributeRef) {
    // "@name" as an argument that wants nodes: the attribute itself.
    const NodeTable& t = ctx.table;
    if (t[node].kind != kElement) return {};
    for (NodeIndex a = t[node].first_attr; a != 0; a = t[a].next_sibling) {
      if (node_name(t[a]).equals(first.literal.data(), first.literal.size())) return {a};
    }
    return {};
  }
  XPathValue v = value(0);
  if (v.kind() != kNodeSet) return {};
  return std::move(std::get<NodeList>(v.data));
}

}  // namespace brindlex::xpath
