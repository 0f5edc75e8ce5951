/*
 * Measures a subtree from record indexes and source pointers, without visiting all its nodes. The
 * byte span builds on the record count, which locates the last record.
 */
#include "serialize/subtree_size.h"

namespace brindlex {
namespace {

NodeIndex last_in_list(const NodeTable& table, NodeIndex first) {
  NodeIndex last = first;
  while (table[last].next_sibling != 0) last = table[last].next_sibling;
  return last;
}

}  // namespace

std::size_t subtree_record_count(const NodeTable& table, NodeIndex index) {
  // The next sibling's record follows the subtree directly.
  if (table[index].next_sibling != 0) {
    NodeIndex next = table[index].next_sibling;
    // For index 5 and next sibling 9 the subtree is records 5 to 8, so 4. A sibling stored earlier
    // gives 1.
    return next > index ? next - index : 1;
  }
  // Otherwise the subtree ends with the last record on its rightmost path.
  NodeIndex last = index;
  for (;;) {
    const NodeRecord& r = table[last];
    if (r.first_child != 0) {
      last = last_in_list(table, r.first_child);
    } else {
      // Attributes precede the children, so they can come last only in a childless element.
      if (r.first_attr != 0) last = last_in_list(table, r.first_attr);
      break;
    }
  }
  return last >= index ? last - index + 1 : 1;
}

std::size_t subtree_source_bytes(const NodeTable& table, NodeIndex index) {
  if (!table.contiguous_subtrees) return 0;
  const char* first = table[index].name_ptr;
  NodeIndex last = static_cast<NodeIndex>(index + subtree_record_count(table, index) - 1);
  const char* end = table[last].name_ptr + table[last].name_len;
  Slice value = node_value(table, last);
  // The span ends at the name or the value, whichever lies later.
  if (value.data != nullptr && value.data + value.size > end) end = value.data + value.size;
  return first != nullptr && end > first ? static_cast<std::size_t>(end - first) : 0;
}

}  // namespace brindlex
