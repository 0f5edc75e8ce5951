/*
 * Shapes rows into columns by feeding each row's attributes, own text and child elements, in that
 * order, to a RecordShaper as (name, node) pairs. The order decides which value wins when a name
 * repeats, and node indexes become text when the row ends.
 */
#include "extract/extracted_table.h"
#include "extract/record_shaper.h"

namespace brindlex::extract {
namespace {

// A value is a node of the table; node 0 is null.
struct NodeCells {
  using Value = NodeIndex;

  const NodeTable& table;
  TextForm form;
  TextWalk walk;

  void append(StringColumn& column, NodeIndex node) {
    if (node == 0) {
      append_null(column);
    } else {
      append_text_cell(column, table, node, form, walk);
    }
  }
};

bool has_visible_text(const NodeTable& table, NodeIndex row, ByteBuffer& scratch, TextWalk& walk) {
  // Emptied first, as append_node_text adds to what is there. The test sees source bytes, so a row
  // holding just &#32; counts as visible.
  scratch.resize_uninitialized(0);
  append_node_text(scratch, table, row, TextForm::kAsWritten, walk);
  return !is_blank_text(scratch.data(), scratch.size());
}

}  // namespace

ExtractedTable record_table(const NodeTable& table, const std::vector<NodeIndex>& rows,
                            TextForm form, const std::vector<std::string>& list_names) {
  NodeCells cells{table, form, {}};
  RecordShaper<NodeCells> shaper(cells, rows.size(), list_names);
  ByteBuffer scratch;
  TextWalk walk;
  for (NodeIndex row : rows) {
    shaper.begin_row();
    const NodeRecord& record = table.nodes[row];
    if (record.kind == kElement) {
      for (NodeIndex a = record.first_attr; a != 0; a = table.nodes[a].next_sibling) {
        shaper.assign(node_name(table.nodes[a]), a);
      }
      if (!has_element_child(table, row) && has_visible_text(table, row, scratch, walk)) {
        shaper.assign(node_name(record), row);
      }
      for (NodeIndex c = record.first_child; c != 0; c = table.nodes[c].next_sibling) {
        if (table.nodes[c].kind != kElement) continue;
        // Passing 0 still sets the cell: with an attribute id="5" and a child id that has element
        // children, the plain column id ends up null, not 5.
        shaper.assign(node_name(table.nodes[c]), has_element_child(table, c) ? 0 : c);
      }
    }
    // Runs for rows that are not elements too, so that all columns keep one entry per row.
    shaper.end_row(0);
  }
  return shaper.finish();
}

}  // namespace brindlex::extract
