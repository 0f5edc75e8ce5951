// Builds node tables by hand: any kind of record, linked in an order and a
// layout the parser would not produce (attributes after content, children
// added to an earlier element).
#pragma once

#include <cstring>
#include <string_view>

#include "document/node_table.h"

namespace brindlex {

class TableBuilder {
 public:
  TableBuilder() {
    table_.capacity = 16;
    table_.nodes = static_cast<NodeRecord*>(raw_allocate(table_.capacity * sizeof(NodeRecord)));
    std::memset(table_.nodes, 0, 2 * sizeof(NodeRecord));
    table_.count = 2;
  }

  // A child of `parent` (1 for top level), appended to its child list. The
  // name must outlive the table; the value is copied into the text buffer.
  NodeIndex add_child(NodeIndex parent, NodeKind kind, const char* name, std::string_view value = {}) {
    NodeIndex n = add_record(kind, name, value);
    link(table_.nodes[parent].first_child, n);
    if (kind == kElement && parent == 1 && table_.root_index == 0) table_.root_index = n;
    return n;
  }

  NodeIndex add_attribute(NodeIndex element, const char* name, std::string_view value) {
    NodeIndex n = add_record(kAttribute, name, value);
    link(table_.nodes[element].first_attr, n);
    return n;
  }

  const NodeTable& table() const { return table_; }
  // For setting flags such as contiguous_subtrees on a table built in
  // document order.
  NodeTable& table() { return table_; }

 private:
  NodeIndex add_record(NodeKind kind, const char* name, std::string_view value) {
    if (table_.count == table_.capacity) {
      std::size_t old_bytes = table_.capacity * sizeof(NodeRecord);
      table_.nodes = static_cast<NodeRecord*>(raw_reallocate(table_.nodes, old_bytes, old_bytes * 2));
      table_.capacity *= 2;
    }
    NodeIndex n = static_cast<NodeIndex>(table_.count++);
    NodeRecord& r = table_.nodes[n];
    std::memset(&r, 0, sizeof r);
    r.kind = kind;
    r.name_ptr = name;
    r.name_len = name ? static_cast<std::uint32_t>(std::strlen(name)) : 0;
    r.value_offset = static_cast<std::uint32_t>(table_.text_buffer.size());
    r.value_len = static_cast<std::uint16_t>(value.size());
    r.flags = kValueInBuffer;
    table_.text_buffer.append(value.data(), value.size());
    return n;
  }

  // Appends n at the end of the list that starts at `head`.
  void link(NodeIndex& head, NodeIndex n) {
    NodeIndex* slot = &head;
    while (*slot != 0) slot = &table_.nodes[*slot].next_sibling;
    *slot = n;
  }

  NodeTable table_;
};

}  // namespace brindlex
