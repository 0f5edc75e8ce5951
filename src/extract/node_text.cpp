/*
 * Appends a node's string value, in the asked form, to a buffer or as a column cell.
 * append_text_cell copies text that already lies in one run; otherwise append_node_text walks the
 * content, and append_run_text picks the decoding of each run by its kind.
 */
#include "extract/node_text.h"

#include "extract/decode_text.h"

namespace brindlex::extract {
namespace {

void append_run(ByteBuffer& out, const NodeTable& table, NodeIndex index, TextForm form) {
  const Slice value = node_value(table, index);
  append_run_text(out, table.nodes[index].kind, value.data, value.size, form);
}

}  // namespace

void append_run_text(ByteBuffer& out, std::uint8_t kind, const char* data, std::size_t size,
                     TextForm form) {
  if (form == TextForm::kAsWritten) {
    out.append(data, size);
    return;
  }
  switch (kind) {
    case kText:
      append_decoded_text(out, data, size);
      break;
    case kAttribute:
      append_decoded_attribute(out, data, size);
      break;
    default:
      append_normalised_line_ends(out, data, size);
      break;
  }
}

bool is_blank_text(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// For a text x, an element holding y and a text z, x is appended, z goes on `pending`, y is
// appended and z is popped, which gives xyz. The walk starts at the first child, so siblings of
// the node itself are not reached.
void append_node_text(ByteBuffer& out, const NodeTable& table, NodeIndex index, TextForm form,
                      TextWalk& walk) {
  const NodeRecord& record = table.nodes[index];
  if (record.kind != kElement && record.kind != kDocument) {
    append_run(out, table, index, form);
    return;
  }
  // Depth first in document order: `pending` holds the next siblings still
  // to visit on the way back up.
  walk.pending.clear();
  NodeIndex n = record.first_child;
  for (;;) {
    while (n == 0) {
      if (walk.pending.empty()) return;
      n = walk.pending.back();
      walk.pending.pop_back();
    }
    const NodeRecord& r = table.nodes[n];
    if (is_character_data(r.kind)) {
      append_run(out, table, n, form);
    } else if (r.kind == kElement && r.first_child != 0) {
      // Index 0 means no sibling and is not pushed, so a popped index is a node to visit.
      if (r.next_sibling != 0) walk.pending.push_back(r.next_sibling);
      n = r.first_child;
      continue;
    }
    n = r.next_sibling;
  }
}

void append_text_cell(StringColumn& column, const NodeTable& table, NodeIndex index, TextForm form,
                      TextWalk& walk) {
  Slice in_place;
  // Decoding may change the bytes, so the direct copy serves the as-written form alone.
  if (form == TextForm::kAsWritten && node_text_in_place(table, index, in_place)) {
    append_cell(column, in_place.data, in_place.size);
    return;
  }
  append_node_text(column.data, table, index, form, walk);
  close_cell(column);
}

bool has_element_child(const NodeTable& table, NodeIndex element) {
  for (NodeIndex c = table.nodes[element].first_child; c != 0; c = table.nodes[c].next_sibling) {
    if (table.nodes[c].kind == kElement) return true;
  }
  return false;
}

}  // namespace brindlex::extract
