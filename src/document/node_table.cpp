#include "document/node_table.h"

#include <algorithm>
#include <cstring>

#include "document/errors.h"

namespace brindlex {

// raw_free picks free or unmapping by size, so it must get the size allocated, from capacity and
// not count. With 32-byte records, 131072 of them reach the 4 MiB mapping threshold.
NodeTable::~NodeTable() { raw_free(nodes, capacity * sizeof(NodeRecord)); }

NodeTable::NodeTable(NodeTable&& other) noexcept
    : nodes(std::exchange(other.nodes, nullptr)),
      count(std::exchange(other.count, 0)),
      capacity(std::exchange(other.capacity, 0)),
      text_buffer(std::move(other.text_buffer)),
      source(std::exchange(other.source, nullptr)),
      root_index(std::exchange(other.root_index, 0)),
      contiguous_subtrees(std::exchange(other.contiguous_subtrees, false)),
      long_values(std::move(other.long_values)),
      parents(std::move(other.parents)) {}

NodeTable& NodeTable::operator=(NodeTable&& other) noexcept {
  if (this != &other) {
    // The old records go before their pointer and capacity are overwritten; the self-assignment
    // test keeps this from freeing the records about to be taken.
    raw_free(nodes, capacity * sizeof(NodeRecord));
    nodes = std::exchange(other.nodes, nullptr);
    count = std::exchange(other.count, 0);
    capacity = std::exchange(other.capacity, 0);
    text_buffer = std::move(other.text_buffer);
    source = std::exchange(other.source, nullptr);
    root_index = std::exchange(other.root_index, 0);
    contiguous_subtrees = std::exchange(other.contiguous_subtrees, false);
    long_values = std::move(other.long_values);
    parents = std::move(other.parents);
  }
  return *this;
}

void check_source_size(std::uint64_t bytes) {
  if (bytes > kMaxSourceBytes) {
    throw SourceTooLarge("XML text of " + std::to_string(bytes) +
                         " bytes exceeds the document size limit of 4 GiB (" +
                         std::to_string(kMaxSourceBytes) + " bytes)");
  }
}

std::size_t full_value_length(const NodeTable& table, NodeIndex index) {
  // Binary search, which needs long_values sorted by index. Without an entry the length is 65535
  // itself.
  auto it = std::lower_bound(
      table.long_values.begin(), table.long_values.end(), index,
      [](const LongValue& entry, NodeIndex wanted) { return entry.index < wanted; });
  if (it != table.long_values.end() && it->index == index) return it->length;
  return kSaturatedLength;
}

Slice attribute_value(const NodeTable& table, NodeIndex element, const char* name,
                      std::size_t name_len) {
  for (NodeIndex a = table.nodes[element].first_attr; a != 0; a = table.nodes[a].next_sibling) {
    if (node_name(table.nodes[a]).equals(name, name_len)) return node_value(table, a);
  }
  return {};
}

std::string string_value(const NodeTable& table, NodeIndex index) {
  Slice in_place;
  if (string_value_in_place(table, index, in_place)) return in_place.to_string();
  std::string result;
  append_string_value(table, index, result);
  return result;
}

void append_string_value(const NodeTable& table, NodeIndex index, std::string& out) {
  Slice in_place;
  if (string_value_in_place(table, index, in_place)) {
    out.append(in_place.data ? in_place.data : "", in_place.size);
    return;
  }
  const NodeRecord& record = table.nodes[index];
  if (table.contiguous_subtrees && record.kind == kElement && record.next_sibling > index) {
    // The subtree is every record up to the next sibling, in document
    // order: one pass over consecutive records, whose loads do not wait for
    // one another as a walk down the links does.
    for (NodeIndex n = index + 1; n < record.next_sibling; ++n) {
      if (!is_character_data(table.nodes[n].kind)) continue;
      Slice v = node_value(table, n);
      out.append(v.data ? v.data : "", v.size);
    }
    return;
  }
  // Depth-first, first child on top. Children are pushed in reverse by
  // collecting each chain first; the chain is usually short.
  std::vector<NodeIndex> stack;
  std::vector<NodeIndex> chain;
  auto push_children = [&](NodeIndex parent) {
    chain.clear();
    for (NodeIndex c = table.nodes[parent].first_child; c != 0; c = table.nodes[c].next_sibling) {
      chain.push_back(c);
    }
    stack.insert(stack.end(), chain.rbegin(), chain.rend());
  };
  push_children(index);
  while (!stack.empty()) {
    NodeIndex n = stack.back();
    stack.pop_back();
    const NodeRecord& r = table.nodes[n];
    if (is_character_data(r.kind)) {
      Slice v = node_value(table, n);
      out.append(v.data, v.size);
    } else if (r.kind == kElement) {
      push_children(n);
    }
  }
}

const std::vector<NodeIndex>& parent_index(const NodeTable& table) {
  // Equal sizes mean the parents are already built.
  if (table.parents.size() == table.count) return table.parents;
  std::vector<NodeIndex> parents(table.count, 0);
  // Walking from the highest record down makes the smallest parent win should
  // a hand-built table list a node in two child chains.
  for (std::uint64_t i = table.count; i-- > 1;) {
    std::uint8_t kind = table.nodes[i].kind;
    // Only child chains are followed, so attributes, which hang on first_attr, keep parent 0.
    if (kind != kElement && kind != kDocument) continue;
    for (NodeIndex c = table.nodes[i].first_child; c != 0; c = table.nodes[c].next_sibling) {
      parents[c] = static_cast<NodeIndex>(i);
    }
  }
  table.parents = std::move(parents);
  return table.parents;
}

// With the document at 1, a at 2, its child b at 3, b's text at 4 and b's sibling c at 5, the text
// has no sibling, so the walk climbs to b and returns 5. From c it climbs to the document and
// returns count, 6.
NodeIndex subtree_end(const NodeTable& table, NodeIndex index) {
  // The subtree ends where the next sibling of the node, or of its nearest
  // ancestor that has one, begins; the document's subtree ends at count.
  for (NodeIndex n = index; n > 1; n = find_parent(table, n)) {
    // An attribute is a single record, and its next_sibling links attributes, not content.
    if (table.nodes[n].kind == kAttribute) return n + 1;
    if (table.nodes[n].next_sibling != 0) return table.nodes[n].next_sibling;
  }
  return static_cast<NodeIndex>(table.count);
}

}  // namespace brindlex
