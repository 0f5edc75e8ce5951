/*
 * Converts node-sets, strings, numbers and booleans into one another and decides the six
 * comparison operators between them. Comparisons enter through compare_values, which picks a route
 * by the kinds of both sides: two node-sets, one node-set against a plain value, or two plain
 * values. The node-set routes hold as soon as one node or pair satisfies the operator, so both =
 * and != can be true of the same operands. Text is read where it lies when possible, so slices
 * here borrow from the node table, from a value or from a caller's storage string, which must
 * outlive them.
 */
#include "xpath/value.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "xpath/lexer.h"

namespace brindlex::xpath {

// The three kinds tested here carry their text in their own record and go through node_value,
// because the string_value functions gather character data and give "" for an attribute record. On
// false, the caller has to build the text with node_string.
bool node_string_in_place(const NodeTable& table, NodeIndex index, Slice& value) {
  const std::uint8_t kind = table[index].kind;
  if (kind == kAttribute || kind == kComment || kind == kProcessingInstruction) {
    value = node_value(table, index);
    return true;
  }
  return string_value_in_place(table, index, value);
}

std::string node_string(const NodeTable& table, NodeIndex index) {
  Slice in_place;
  if (node_string_in_place(table, index, in_place)) return in_place.to_string();
  return string_value(table, index);
}

// The test against 0 also catches -0, which to_chars would write with its sign.
std::string format_number(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return "0";
  // Fixed notation with no precision asked is the shortest that reads back
  // exactly; a double needs at most 309 integer digits or 324 decimals.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  if (error != std::errc()) return "NaN";
  return std::string(buffer, end);
}

// Trims blanks at both ends, checks the whole grammar by hand, and only then lets from_chars
// convert. For " -12.50 " the scan counts four digits, from_chars reads "12.50" and the sign is
// put back last, giving -12.5.
double string_to_number(const char* data, std::size_t size) {
  std::size_t begin = 0;
  while (begin < size && is_xpath_blank(data[begin])) ++begin;
  while (size > begin && is_xpath_blank(data[size - 1])) --size;
  std::size_t i = begin;
  if (i < size && data[i] == '-') ++i;
  const std::size_t digits_from = i;
  std::size_t digits = 0;
  while (i < size && data[i] >= '0' && data[i] <= '9') ++i, ++digits;
  if (i < size && data[i] == '.') {
    ++i;
    while (i < size && data[i] >= '0' && data[i] <= '9') ++i, ++digits;
  }
  // Rejects "", "-" and "." for lack of a digit, and "1e5" or "1 2" because the scan stops before
  // the end. What passes is only digits and at most one point, so from_chars consumes all of it
  // and its end pointer can be ignored.
  if (digits == 0 || i != size) return NAN;
  double value = 0.0;
  auto [end, error] = std::from_chars(data + digits_from, data + size, value, std::chars_format::fixed);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value unset both ways: past the largest double
    // when a digit other than 0 stands before the point, else below the
    // smallest, which reads as zero.
    bool overflow = false;
    // A 1 followed by 400 zeros has a nonzero digit before the point and becomes infinity; "0."
    // followed by 400 zeros and a 1 has none and becomes 0.
    for (std::size_t k = digits_from; k < size && data[k] != '.'; ++k) overflow |= data[k] != '0';
    value = overflow ? HUGE_VAL : 0.0;
  }
  // "-0" yields negative zero, and an overflowing negative becomes -infinity.
  return digits_from > begin ? -value : value;
}

std::string to_string(const XPathValue& value, const NodeTable& table) {
  switch (value.kind()) {
    case kString:
      return value.string();
    case kNumber:
      return format_number(value.number());
    case kBoolean:
      return value.boolean() ? "true" : "false";
    case kNodeSet:
      // Node-sets are kept in document order, so the front node is the first one in the document;
      // the others do not count.
      return value.nodes().empty() ? std::string() : node_string(table, value.nodes().front());
  }
  return std::string();
}

double to_number(const XPathValue& value, const NodeTable& table) {
  switch (value.kind()) {
    case kNumber:
      return value.number();
    case kBoolean:
      return value.boolean() ? 1.0 : 0.0;
    case kString:
      return string_to_number(value.string().data(), value.string().size());
    case kNodeSet: {
      if (value.nodes().empty()) return NAN;
      NodeText text;
      text.read(table, value.nodes().front());
      return slice_to_number(text.view);
    }
  }
  return NAN;
}

// A string is judged by its length alone, so "false" and "0" are both true, while the numbers 0,
// -0 and NaN are false.
bool to_boolean(const XPathValue& value) {
  switch (value.kind()) {
    case kNodeSet:
      return !value.nodes().empty();
    case kString:
      return !value.string().empty();
    case kNumber:
      return value.number() != 0.0 && !std::isnan(value.number());
    case kBoolean:
      return value.boolean();
  }
  return false;
}

// With NaN on either side only Ne holds.
bool compare_numbers(BinaryOp op, double l, double r) {
  switch (op) {
    case BinaryOp::Eq: return l == r;
    case BinaryOp::Ne: return l != r;
    case BinaryOp::Lt: return l < r;
    case BinaryOp::Le: return l <= r;
    case BinaryOp::Gt: return l > r;
    case BinaryOp::Ge: return l >= r;
    default: return false;
  }
}

// The operator is not checked: anything but Eq is answered as Ne.
bool compare_strings_equal(BinaryOp op, Slice l, Slice r) {
  const bool same = l.size == r.size && (l.size == 0 || same_bytes(l.data, r.data, l.size));
  return op == BinaryOp::Eq ? same : !same;
}

// Swaps direction but keeps strictness; Eq and Ne are symmetric and come back unchanged.
BinaryOp mirrored_comparison(BinaryOp op) {
  switch (op) {
    case BinaryOp::Lt: return BinaryOp::Gt;
    case BinaryOp::Le: return BinaryOp::Ge;
    case BinaryOp::Gt: return BinaryOp::Lt;
    case BinaryOp::Ge: return BinaryOp::Le;
    default: return op;
  }
}

// Only a node-set fills storage, and it is reduced to the string of its first node. The returned
// text then points into storage, so storage must stay alive and unchanged while the comparand is
// in use.
Comparand comparand_of(const XPathValue& value, const NodeTable& table, std::string& storage) {
  Comparand c;
  c.kind = value.kind();
  switch (value.kind()) {
    case kString:
      c.text = Slice{value.string().data(), value.string().size()};
      c.number = slice_to_number(c.text);
      break;
    case kNumber:
      c.number = value.number();
      break;
    case kBoolean:
      c.boolean = value.boolean();
      break;
    case kNodeSet:
      storage = to_string(value, table);
      c.kind = kString;
      c.text = Slice{storage.data(), storage.size()};
      c.number = slice_to_number(c.text);
      break;
  }
  return c;
}

bool literal_comparand(const XPathPredExpr& e, BinaryOp op, Comparand& c) {
  if (e.kind == ExprKind::String) {
    c.kind = kString;
    c.text = Slice{e.literal.data(), e.literal.size()};
    // compare_node never looks at the number of a string under = or !=, so parsing is skipped.
    c.number = is_equality(op) ? NAN : slice_to_number(c.text);
    return true;
  }
  if (e.kind == ExprKind::Number) {
    c.kind = kNumber;
    c.number = e.number;
    return true;
  }
  return false;
}

// Scratch is passed in so that a loop over many nodes can reuse its buffer; its view is
// overwritten by each call.
bool compare_node(BinaryOp op, const NodeTable& table, NodeIndex node, const Comparand& c,
                  NodeText& scratch) {
  scratch.read(table, node);
  if (c.kind == kString && is_equality(op)) return compare_strings_equal(op, scratch.view, c.text);
  return compare_numbers(op, slice_to_number(scratch.view), c.number);
}

bool compare_nodes_with(BinaryOp op, const NodeList& nodes, const XPathValue& other,
                        const NodeTable& table) {
  // A boolean is compared with the set as a whole, not node by node: the set counts as 1 if it has
  // nodes, else 0. An empty set therefore equals false, and is less than true.
  if (other.kind() == kBoolean) {
    return compare_numbers(op, nodes.empty() ? 0.0 : 1.0, other.boolean() ? 1.0 : 0.0);
  }
  std::string storage;
  const Comparand c = comparand_of(other, table, storage);
  NodeText text;
  for (NodeIndex n : nodes) {
    if (compare_node(op, table, n, c, text)) return true;
  }
  return false;
}

bool compare_node_sets(BinaryOp op, const NodeList& left, const NodeList& right,
                       const NodeTable& table) {
  // No pair exists, so even != is false. Without this exit, an empty left side would make != true
  // for the first right node.
  if (left.empty() || right.empty()) return false;
  NodeText text;
  if (is_equality(op)) {
    std::unordered_set<std::string_view> left_values;
    std::vector<std::string> owned;  // strings gathered from element subtrees
    // The set below holds views into these strings. Growing the vector would move them, and a
    // short string keeps its bytes inside the object, so its view would dangle.
    owned.reserve(left.size());
    for (NodeIndex n : left) {
      Slice v;
      if (!node_string_in_place(table, n, v)) {
        owned.push_back(node_string(table, n));
        v = Slice{owned.back().data(), owned.back().size()};
      }
      left_values.emplace(v.data ? v.data : "", v.size);
    }
    for (NodeIndex n : right) {
      text.read(table, n);
      const std::string_view r(text.view.data ? text.view.data : "", text.view.size);
      if (op == BinaryOp::Eq) {
        // Two distinct left values guarantee that one differs from any right value: {a, b} != {a}
        // holds through b. With a single left value, the right one must be a different text, so
        // {a} != {a} is false.
        if (left_values.count(r)) return true;
      } else if (left_values.size() > 1 || !left_values.count(r)) {
        return true;
      }
    }
    return false;
  }
  // Relational: the extremes decide. NaN compares false with everything,
  // so it takes part in no extreme.
  double left_min = NAN, left_max = NAN, right_min = NAN, right_max = NAN;
  // Low and high start as NaN, so the first number read sets both. If no node reads as a number
  // they stay NaN, and each comparison below is false.
  auto extremes = [&](const NodeList& nodes, double& low, double& high) {
    for (NodeIndex n : nodes) {
      text.read(table, n);
      const double x = slice_to_number(text.view);
      if (std::isnan(x)) continue;
      if (std::isnan(low) || x < low) low = x;
      if (std::isnan(high) || x > high) high = x;
    }
  };
  extremes(left, left_min, left_max);
  extremes(right, right_min, right_max);
  switch (op) {
    // Some pair satisfies < exactly when the smallest left value is below the largest right one.
    // For {1, 5} and {3}, 1 < 3 and 5 > 3 both hold, so < and > are both true.
    case BinaryOp::Lt: return left_min < right_max;
    case BinaryOp::Le: return left_min <= right_max;
    case BinaryOp::Gt: return left_max > right_min;
    case BinaryOp::Ge: return left_max >= right_min;
    default: return false;
  }
}

bool compare_with_nodes(BinaryOp op, const XPathValue& value, const NodeList& nodes,
                        const NodeTable& table) {
  // The node-set has to stand on the left, so 3 < nodes is asked as nodes > 3.
  return compare_nodes_with(mirrored_comparison(op), nodes, value, table);
}

bool compare_values(BinaryOp op, const XPathValue& left, const XPathValue& right,
                    const NodeTable& table) {
  const bool left_set = left.kind() == kNodeSet, right_set = right.kind() == kNodeSet;
  if (left_set && right_set) return compare_node_sets(op, left.nodes(), right.nodes(), table);
  if (left_set) return compare_nodes_with(op, left.nodes(), right, table);
  if (right_set) return compare_with_nodes(op, left, right.nodes(), table);
  // The order of these tests is the precedence of the kinds: boolean, then number, then string. So
  // true = "false" holds, since a nonempty string is true; "1.0" = 1 holds as numbers; "1.0" = "1"
  // fails as text.
  if (is_equality(op)) {
    if (left.kind() == kBoolean || right.kind() == kBoolean) {
      return (to_boolean(left) == to_boolean(right)) == (op == BinaryOp::Eq);
    }
    if (left.kind() == kNumber || right.kind() == kNumber) {
      return compare_numbers(op, to_number(left, table), to_number(right, table));
    }
    return compare_strings_equal(op, Slice{left.string().data(), left.string().size()},
                                 Slice{right.string().data(), right.string().size()});
  }
  // Relational operators convert both sides to numbers even when both are strings, so "a" < "b"
  // compares NaN with NaN and is false.
  return compare_numbers(op, to_number(left, table), to_number(right, table));
}

}  // namespace brindlex::xpath
