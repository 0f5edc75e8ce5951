#include "serialize/write_cut.h"

#include "serialize/subtree_size.h"

namespace brindlex {
namespace {

// Halves may differ by about this fraction of the subtree.
constexpr std::size_t kBalanceDivisor = 16;

}  // namespace

WriteCut find_write_cut(const NodeTable& table, NodeIndex start) {
  if (!table.contiguous_subtrees || start == 0 || start >= table.count) return {};
  if (table[start].kind != kElement || table[start].first_child == 0) return {};
  const std::size_t total = subtree_record_count(table, start);
  const NodeIndex middle = static_cast<NodeIndex>(start + total / 2);

  // Go down through the child whose subtree holds the middle record until
  // that child is small enough to cut in front of. Children's subtrees tile
  // their parent's run of records after its attributes, so the last child
  // starting at or before the middle holds it.
  WriteCut cut;
  NodeIndex parent = start;
  // One past the parent's last record. A child's subtree ends where its next
  // sibling begins, the last child's where its parent's ends: known here
  // without walking down the rightmost path, which for a deep chain over a
  // long list of children would cost the list's length on every level.
  NodeIndex parent_end = static_cast<NodeIndex>(start + total);
  for (;;) {
    cut.open.push_back(parent);
    NodeIndex holder = table[parent].first_child;
    for (NodeIndex c = holder; c != 0 && c <= middle; c = table[c].next_sibling) holder = c;
    const NodeRecord& record = table[holder];
    const NodeIndex holder_end = record.next_sibling != 0 ? record.next_sibling : parent_end;
    if (record.kind != kElement || record.first_child == 0 ||
        holder_end - holder <= total / kBalanceDivisor) {
      cut.at = holder;
      return cut;
    }
    parent = holder;
    parent_end = holder_end;
  }
}

}  // namespace brindlex
