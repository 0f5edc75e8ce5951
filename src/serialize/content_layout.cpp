/*
 * Chooses an element's layout from its direct children alone; deeper descendants are never looked
 * at.
 */
#include "serialize/content_layout.h"

#include "document/markup_scan.h"

namespace brindlex {

bool has_block_child(const NodeTable& table, NodeIndex element) {
  for (NodeIndex c = table[element].first_child; c != 0; c = table[c].next_sibling) {
    if (starts_own_line(table[c].kind)) return true;
  }
  return false;
}

ContentLayout reformat_layout(const NodeTable& table, NodeIndex element) {
  bool has_block = false;
  for (NodeIndex c = table[element].first_child; c != 0; c = table[c].next_sibling) {
    const std::uint8_t kind = table[c].kind;
    if (starts_own_line(kind)) {
      has_block = true;
    } else if (kind == kText) {
      const Slice text = node_value(table, c);
      const char* end = text.data + text.size;
      // Blank or empty text settles nothing yet, as a later child may still decide.
      if (skip_spaces(text.data, end) != end) return ContentLayout::kAsWritten;
    } else if (kind == kCData) {
      // Written as a section on purpose: its content counts as text, blank or not.
      return ContentLayout::kAsWritten;
    }
  }
  if (has_block) return ContentLayout::kBlock;
  // With no block child, any children left are blank text, which is kept: a single space gives
  // kAsWritten, no child at all kEmpty.
  return table[element].first_child == 0 ? ContentLayout::kEmpty : ContentLayout::kAsWritten;
}

}  // namespace brindlex
