// Values of expressions and XPath's conversion and comparison rules.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "document/node_table.h"
#include "xpath/expr.h"

namespace brindlex::xpath {

// A node-set: node indices in document order (ascending), each once.
using NodeList = std::vector<NodeIndex>;

// The kind code equals the variant's alternative index.
enum XPathValueKind : std::uint8_t {
  kNodeSet = 0,
  kString = 1,
  kNumber = 2,
  kBoolean = 3,
};

struct XPathValue {
  std::variant<NodeList, std::string, double, bool> data;

  XPathValueKind kind() const { return static_cast<XPathValueKind>(data.index()); }
  const NodeList& nodes() const { return std::get<NodeList>(data); }
  NodeList& nodes() { return std::get<NodeList>(data); }
  const std::string& string() const { return std::get<std::string>(data); }
  double number() const { return std::get<double>(data); }
  bool boolean() const { return std::get<bool>(data); }

  static XPathValue of_nodes(NodeList n) { return {std::move(n)}; }
  static XPathValue of_string(std::string s) { return {std::move(s)}; }
  static XPathValue of_number(double d) { return {d}; }
  static XPathValue of_boolean(bool b) { return {b}; }
};

// The string-value of a node where it already lies, when it is one run: the
// value of an attribute, text, CDATA, comment or processing instruction
// record, or the text of an element holding at most one run.
bool node_string_in_place(const NodeTable& table, NodeIndex index, Slice& value);
// The string-value of any node: for an element or the document, its
// descendant character data in document order.
std::string node_string(const NodeTable& table, NodeIndex index);

// A node's string-value without a copy where one is not needed.
struct NodeText {
  Slice view;
  std::string storage;
  void read(const NodeTable& table, NodeIndex index) {
    if (!node_string_in_place(table, index, view)) {
      storage = node_string(table, index);
      view = Slice{storage.data(), storage.size()};
    }
  }
};

// A number as XPath writes it: no exponent, the fewest digits that read
// back to the same double, "NaN", "Infinity", "-Infinity", "0" for -0.
std::string format_number(double x);

// XPath's string-to-number: blanks, an optional "-", digits with at most
// one "." (at least one digit), blanks; NaN for anything else.
double string_to_number(const char* data, std::size_t size);
inline double slice_to_number(Slice s) { return string_to_number(s.data, s.size); }

std::string to_string(const XPathValue& value, const NodeTable& table);
double to_number(const XPathValue& value, const NodeTable& table);
bool to_boolean(const XPathValue& value);

// `left op right` for the six comparison operators, by XPath's rules for
// every pair of value kinds.
bool compare_values(BinaryOp op, const XPathValue& left, const XPathValue& right,
                    const NodeTable& table);

// A value that is not a node-set, ready to be compared with many nodes:
// its text points into the value it was made from (or a literal).
struct Comparand {
  XPathValueKind kind = kString;
  Slice text;
  double number = 0.0;
  bool boolean = false;
};
Comparand comparand_of(const XPathValue& value, const NodeTable& table, std::string& storage);
// A string or number literal as the comparand of `op`, where it stands (no
// copy); false for any other expression. Equality compares a string literal
// as text, so its number is read only for the relational operators.
bool literal_comparand(const XPathPredExpr& e, BinaryOp op, Comparand& c);

// `node op c` for one node and a string or number comparand.
bool compare_node(BinaryOp op, const NodeTable& table, NodeIndex node, const Comparand& c,
                  NodeText& scratch);

// = and != : the comparisons that may compare strings as text.
inline bool is_equality(BinaryOp op) { return op == BinaryOp::Eq || op == BinaryOp::Ne; }

// The operator seen from the other side: a < b is b > a.
BinaryOp mirrored_comparison(BinaryOp op);

// The same where one side or both are node-sets, read in place.
bool compare_node_sets(BinaryOp op, const NodeList& left, const NodeList& right, const NodeTable& table);
bool compare_nodes_with(BinaryOp op, const NodeList& left, const XPathValue& right, const NodeTable& table);
bool compare_with_nodes(BinaryOp op, const XPathValue& left, const NodeList& right, const NodeTable& table);

// The comparison of two numbers and of two strings by one operator.
bool compare_numbers(BinaryOp op, double l, double r);
bool compare_strings_equal(BinaryOp op, Slice l, Slice r);  // Eq and Ne only

}  // namespace brindlex::xpath
