// Values of predicate expressions and the engine's conversion rules.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "document/node_table.h"
#include "xpath/expr.h"

namespace brindlex::xpath {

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
  const std::string& string() const { return std::get<std::string>(data); }
  double number() const { return std::get<double>(data); }
  bool boolean() const { return std::get<bool>(data); }

  static XPathValue of_nodes(NodeList n) { return {std::move(n)}; }
  static XPathValue of_string(std::string s) { return {std::move(s)}; }
  static XPathValue of_number(double d) { return {d}; }
  static XPathValue of_boolean(bool b) { return {b}; }
};

// The value of a text or attribute record; the descendant text of any other.
std::string node_string(const NodeTable& table, NodeIndex index);
std::string format_number(double x);
std::string to_string(const XPathValue& value, const NodeTable& table);
double to_number(const XPathValue& value, const NodeTable& table);
bool to_boolean(const XPathValue& value);
bool compare_values(BinaryOp op, const XPathValue& left, const XPathValue& right,
                    const NodeTable& table);

// The string-to-number rule: strip space, tab, CR and LF; NaN when nothing
// remains, nothing converts or the value is out of range.
double string_to_number(const char* data, std::size_t size);

// Standard string-to-double in the classic locale over a slice that need not
// be NUL-terminated. Returns false when no number was read or on a range error.
bool read_leading_number(const char* data, std::size_t size, double& out);

// One side of a comparison: its text, and its number when it reads as one.
struct Comparand {
  const char* data;
  std::size_t size;
  bool numeric;
  double number;
};

Comparand text_comparand(const char* data, std::size_t size);
Comparand number_comparand(double x, std::string& text_storage);
// A value that is not a node-set, as one side of a comparison; its text is
// kept in `storage`.
Comparand value_comparand(const XPathValue& value, const NodeTable& table, std::string& storage);
bool compare_comparands(BinaryOp op, const Comparand& left, const Comparand& right);

}  // namespace brindlex::xpath
