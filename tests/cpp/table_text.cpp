/*
 * Prints a node table as one line of text by walking its sibling chains recursively from the first
 * child of record 1; index 0 ends each chain. One Style value is handed down the walk and decides
 * whether record numbers appear and which records are dropped, so both public functions share the
 * same code. Each step appends to a single string in table order, which makes equal output mean
 * equal structure and content as far as the style shows them.
 */
#include "table_text.h"

#include <cstdio>
#include <functional>

namespace brindlex::testing {

// Quotes and backslashes are escaped too, so a line feed (\n) and a literal backslash followed by
// n (\\n) stay distinct in the output.
std::string escape_bytes(Slice bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size; ++i) {
    // Without the unsigned cast, a byte such as 0xC3 could be negative and %02x would print
    // ffffffc3 instead of c3.
    const unsigned char c = static_cast<unsigned char>(bytes.data[i]);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          // Four characters such as \xc3 plus the terminating null.
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        }
    }
  }
  return out;
}

namespace {

struct Style {
  bool indices;
  // Borrowed: describe_shape points it at its own parameter, which outlives the walk.
  const std::function<bool(NodeIndex)>* skip;  // or nullptr
};

void describe_node(const NodeTable& table, NodeIndex index, const Style& style, std::string& out);

void describe_list(const NodeTable& table, NodeIndex first, const Style& style, std::string& out) {
  // Set by output, not by position, so a skipped first record leaves no leading comma.
  bool any = false;
  for (NodeIndex n = first; n != 0; n = table[n].next_sibling) {
    if (style.skip != nullptr && (*style.skip)(n)) continue;
    if (any) out += ',';
    any = true;
    describe_node(table, n, style, out);
  }
}

void describe_index(NodeIndex index, const Style& style, std::string& out) {
  if (style.indices) out += std::to_string(index) + ':';
}

void describe_attribute(const NodeTable& table, NodeIndex index, const Style& style,
                        std::string& out) {
  const NodeRecord& r = table[index];
  describe_index(index, style, out);
  out += escape_bytes(node_name(r));
  // A valueless attribute has offset 0; an empty value keeps its offset.
  if (r.value_len != 0 || r.value_offset != 0) {
    out += "=\"" + escape_bytes(node_value(table, index)) + '"';
  }
}

void describe_node(const NodeTable& table, NodeIndex index, const Style& style, std::string& out) {
  const NodeRecord& r = table[index];
  describe_index(index, style, out);
  switch (r.kind) {
    case kElement:
      out += "E(" + escape_bytes(node_name(r)) + ')';
      if (r.first_attr != 0) {
        out += '{';
        for (NodeIndex a = r.first_attr; a != 0; a = table[a].next_sibling) {
          if (a != r.first_attr) out += ',';
          describe_attribute(table, a, style, out);
        }
        out += '}';
      }
      if (r.first_child != 0) {
        out += '[';
        describe_list(table, r.first_child, style, out);
        out += ']';
      }
      break;
    case kText:
      out += "T(\"" + escape_bytes(node_value(table, index)) + "\")";
      break;
    case kCData:
      out += "C(\"" + escape_bytes(node_value(table, index)) + "\")";
      break;
    case kComment:
      out += "Comment(\"" + escape_bytes(node_value(table, index)) + "\")";
      break;
    case kProcessingInstruction:
      out += "PI(" + escape_bytes(node_name(r)) + ",\"" + escape_bytes(node_value(table, index)) +
             "\")";
      break;
    default:
      out += "?kind" + std::to_string(r.kind);
  }
}

std::string describe(const NodeTable& table, const Style& style) {
  std::string out;
  // A table without record 1 gives an empty string.
  if (table.count > 1) describe_list(table, table[1].first_child, style, out);
  return out;
}

}  // namespace

std::string describe_table(const NodeTable& table) { return describe(table, {true, nullptr}); }

std::string describe_shape(const NodeTable& table, const std::function<bool(NodeIndex)>& skip) {
  return describe(table, {false, &skip});
}

}  // namespace brindlex::testing
