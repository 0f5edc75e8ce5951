#include <string_view>
#include <unordered_map>

#include "extract/extracted_table.h"

namespace brindlex::extract {
namespace {

// What one row puts in one column: nothing yet, a node's text, or null; in
// a list column, every such value in order.
struct Cell {
  NodeIndex node = 0;
  bool set = false;
  std::vector<NodeIndex> items;
};

class RecordShaper {
 public:
  RecordShaper(const NodeTable& table, std::uint64_t expected_rows, TextForm form,
               const std::vector<std::string>& list_names)
      : table_(table), expected_rows_(expected_rows), form_(form), list_names_(list_names) {}

  void add_row(NodeIndex row) {
    key_position_ = 0;
    const NodeRecord& record = table_.nodes[row];
    if (record.kind == kElement) {
      for (NodeIndex a = record.first_attr; a != 0; a = table_.nodes[a].next_sibling) {
        assign(node_name(table_.nodes[a]), a);
      }
      if (!has_element_child(table_, row) && has_visible_text(row)) assign(node_name(record), row);
      for (NodeIndex c = record.first_child; c != 0; c = table_.nodes[c].next_sibling) {
        if (table_.nodes[c].kind != kElement) continue;
        assign(node_name(table_.nodes[c]), has_element_child(table_, c) ? 0 : c);
      }
    }
    for (std::size_t col = 0; col < cells_.size(); ++col) {
      Cell& cell = cells_[col];
      if (is_list(result_.list_offsets[col])) {
        for (NodeIndex item : cell.items) append_value(result_.columns[col], item);
        close_list_row(result_.list_offsets[col], result_.columns[col]);
        cell.items.clear();
        continue;
      }
      append_value(result_.columns[col], cell.set ? cell.node : 0);
      cell.set = false;
    }
    ++result_.rows;
  }

  ExtractedTable finish() {
    for (StringColumn& column : result_.columns) finish_column(column);
    return std::move(result_);
  }

 private:
  // Sets the cell of column `name` for this row, or adds an item to it in a
  // list column; node 0 makes it null.
  void assign(Slice name, NodeIndex node) {
    const std::size_t col = column_for(name);
    Cell& cell = cells_[col];
    if (is_list(result_.list_offsets[col])) {
      cell.items.push_back(node);
      return;
    }
    cell.node = node;
    cell.set = true;
  }

  void append_value(StringColumn& column, NodeIndex node) {
    if (node == 0) {
      append_null(column);
    } else {
      append_text_cell(column, table_, node, form_, walk_);
    }
  }

  // Rows usually repeat one sequence of names, so the column of the k-th
  // name of the previous row is tried before the hash lookup.
  std::size_t column_for(Slice name) {
    const std::size_t position = key_position_++;
    if (position < predicted_.size()) {
      const std::size_t guess = predicted_[position];
      if (name_views_[guess] == std::string_view(name.data, name.size)) return guess;
    }
    const std::size_t col = lookup_or_add(name);
    if (position < predicted_.size()) {
      predicted_[position] = col;
    } else {
      predicted_.push_back(col);
    }
    return col;
  }

  std::size_t lookup_or_add(Slice name) {
    const std::string_view key(name.data, name.size);
    auto found = columns_by_name_.find(key);
    if (found != columns_by_name_.end()) return found->second;
    const std::size_t col = result_.columns.size();
    columns_by_name_.emplace(key, col);
    name_views_.push_back(key);
    result_.names.emplace_back(key);
    result_.columns.emplace_back();
    start_column(result_.columns.back(), expected_rows_);
    result_.list_offsets.emplace_back();
    // Rows before this one had no such value.
    if (is_listed(list_names_, key)) {
      start_list(result_.list_offsets.back(), result_.rows);
    } else {
      append_nulls(result_.columns.back(), result_.rows);
    }
    cells_.emplace_back();
    return col;
  }

  bool has_visible_text(NodeIndex row) {
    scratch_.resize_uninitialized(0);
    append_node_text(scratch_, table_, row, TextForm::kAsWritten, walk_);
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
      const char c = scratch_.data()[i];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
    }
    return false;
  }

  const NodeTable& table_;
  std::uint64_t expected_rows_;
  TextForm form_;
  const std::vector<std::string>& list_names_;
  ExtractedTable result_;
  std::unordered_map<std::string_view, std::size_t> columns_by_name_;
  std::vector<std::string_view> name_views_;  // slices of the source, by column
  std::vector<Cell> cells_;                   // this row's values, by column
  std::vector<std::size_t> predicted_;        // column of each name position
  std::size_t key_position_ = 0;
  ByteBuffer scratch_;
  TextWalk walk_;
};

}  // namespace

ExtractedTable record_table(const NodeTable& table, const std::vector<NodeIndex>& rows,
                            TextForm form, const std::vector<std::string>& list_names) {
  RecordShaper shaper(table, rows.size(), form, list_names);
  for (NodeIndex row : rows) shaper.add_row(row);
  return shaper.finish();
}

}  // namespace brindlex::extract
