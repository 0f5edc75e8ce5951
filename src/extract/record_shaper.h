// The record shape's columns, built row by row from (name, value) pairs:
// the rules record_table documents (first-seen column order, a later value
// of a name overriding an earlier one, list columns gathering every value,
// nulls for what a row lacks), for any kind of value. `Cells` says what a
// value is and how it becomes a cell:
//   using Value = ...;                      // copyable
//   void append(StringColumn&, const Value&);  // one cell (or a null)
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "extract/extracted_table.h"

namespace brindlex::extract {

template <class Cells>
class RecordShaper {
 public:
  using Value = typename Cells::Value;

  RecordShaper(Cells& cells, std::uint64_t expected_rows, const std::vector<std::string>& list_names)
      : cells_(cells), expected_rows_(expected_rows), list_names_(list_names) {}

  void begin_row() { key_position_ = 0; }

  // Sets the cell of column `name` for this row, or adds an item to it in a
  // list column.
  void assign(Slice name, const Value& value) {
    const std::size_t col = column_for(name);
    Pending& pending = pending_[col];
    if (is_list(result_.list_offsets[col])) {
      pending.items.push_back(value);
      return;
    }
    pending.value = value;
    pending.set = true;
  }

  // Ends the row: every column gets its cell, null where nothing was set.
  void end_row(const Value& null) {
    for (std::size_t col = 0; col < pending_.size(); ++col) {
      Pending& pending = pending_[col];
      if (is_list(result_.list_offsets[col])) {
        for (const Value& item : pending.items) cells_.append(result_.columns[col], item);
        close_list_row(result_.list_offsets[col], result_.columns[col]);
        pending.items.clear();
        continue;
      }
      cells_.append(result_.columns[col], pending.set ? pending.value : null);
      pending.set = false;
    }
    ++result_.rows;
  }

  ExtractedTable finish() {
    for (StringColumn& column : result_.columns) finish_column(column);
    return std::move(result_);
  }

 private:
  struct Pending {
    Value value{};
    bool set = false;
    std::vector<Value> items;
  };

  // Rows usually repeat one sequence of names, so the column of the k-th
  // name of the previous row is tried before the hash lookup.
  std::size_t column_for(Slice name) {
    const std::size_t position = key_position_++;
    if (position < predicted_.size()) {
      const std::size_t guess = predicted_[position];
      if (result_.names[guess] == std::string_view(name.data, name.size)) return guess;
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
    pending_.emplace_back();
    return col;
  }

  Cells& cells_;
  std::uint64_t expected_rows_;
  const std::vector<std::string>& list_names_;
  ExtractedTable result_;
  // Keys are slices of the text, which outlives the shaper.
  std::unordered_map<std::string_view, std::size_t> columns_by_name_;
  std::vector<Pending> pending_;         // this row's values, by column
  std::vector<std::size_t> predicted_;   // column of each name position
  std::size_t key_position_ = 0;
};

}  // namespace brindlex::extract
