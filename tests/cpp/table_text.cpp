#include "table_text.h"

#include <cstdio>

namespace brindlex::testing {

std::string escape_bytes(Slice bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size; ++i) {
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
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        }
    }
  }
  return out;
}

namespace {

void describe_node(const NodeTable& table, NodeIndex index, std::string& out);

void describe_list(const NodeTable& table, NodeIndex first, std::string& out) {
  for (NodeIndex n = first; n != 0; n = table[n].next_sibling) {
    if (n != first) out += ',';
    describe_node(table, n, out);
  }
}

void describe_attribute(const NodeTable& table, NodeIndex index, std::string& out) {
  const NodeRecord& r = table[index];
  out += std::to_string(index) + ':' + escape_bytes(node_name(r));
  // A valueless attribute has offset 0; an empty value keeps its offset.
  if (r.value_len != 0 || r.value_offset != 0) {
    out += "=\"" + escape_bytes(node_value(table, index)) + '"';
  }
}

void describe_node(const NodeTable& table, NodeIndex index, std::string& out) {
  const NodeRecord& r = table[index];
  out += std::to_string(index) + ':';
  switch (r.kind) {
    case kElement:
      out += "E(" + escape_bytes(node_name(r)) + ')';
      if (r.first_attr != 0) {
        out += '{';
        for (NodeIndex a = r.first_attr; a != 0; a = table[a].next_sibling) {
          if (a != r.first_attr) out += ',';
          describe_attribute(table, a, out);
        }
        out += '}';
      }
      if (r.first_child != 0) {
        out += '[';
        describe_list(table, r.first_child, out);
        out += ']';
      }
      break;
    case kText:
      out += "T(\"" + escape_bytes(node_value(table, index)) + "\")";
      break;
    case kCData:
      out += "C(\"" + escape_bytes(node_value(table, index)) + "\")";
      break;
    default:
      out += "?kind" + std::to_string(r.kind);
  }
}

}  // namespace

std::string describe_table(const NodeTable& table) {
  std::string out;
  if (table.count > 1) describe_list(table, table[1].first_child, out);
  return out;
}

}  // namespace brindlex::testing
