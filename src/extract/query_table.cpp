/*
 * Evaluates one query per column from each row and stores the results as string cells. All queries
 * are parsed and their columns started first; then the rows are taken in order, each adding one
 * cell to a plain column, or a run of cells and a closing offset to a list column. Simple child
 * paths skip the general evaluator. The node selection and sorting helpers for rows rely on node
 * indexes rising in document order.
 */
#include <algorithm>

#include "extract/child_path.h"
#include "extract/decode_text.h"
#include "extract/extracted_table.h"
#include "xpath/query.h"

namespace brindlex::extract {
namespace {

// A column's query, parsed once for all rows.
struct ColumnQuery {
  xpath::ParsedQuery parsed;
  ChildPath child_path;
  bool is_child_path = false;
};

// The parser reports failure by a missing root, which becomes an exception here, so the row loop
// can dereference `root` unchecked.
ColumnQuery column_query(std::string_view text) {
  ColumnQuery q;
  q.parsed = xpath::parse_query(text);
  if (!q.parsed.root) throw xpath::SyntaxError{q.parsed.problem};
  q.is_child_path = as_child_path(q.parsed, q.child_path);
  return q;
}

// A cell computed by an expression (a count, a concatenation): its string,
// decoded as text is when the table wants decoded text.
void append_value_cell(StringColumn& column, const xpath::XPathValue& value, const NodeTable& table,
                       TextForm form, TextWalk& walk) {
  if (value.kind() == xpath::kNodeSet) {
    if (value.nodes().empty()) {
      append_null(column);
    } else {
      append_text_cell(column, table, value.nodes().front(), form, walk);
    }
    return;
  }
  const std::string text = xpath::to_string(value, table);
  // A number or boolean has no references to decode, so its string is copied as it is. Both
  // branches only add bytes; the cell exists once close_cell has run.
  if (form == TextForm::kDecoded && value.kind() == xpath::kString) {
    append_decoded_text(column.data, text.data(), text.size());
  } else {
    append_bytes(column, text.data(), text.size());
  }
  close_cell(column);
}

// A list column's items: the string value of every node a node-set holds,
// in document order, each once; any other value is one item, its string.
void append_list_items(StringColumn& column, const xpath::XPathValue& value,
                       const NodeTable& table, TextForm form, TextWalk& walk) {
  if (value.kind() == xpath::kNodeSet) {
    std::vector<NodeIndex> nodes;
    for (NodeIndex n : value.nodes()) {
      // Index 0 stands for no node, so it must not become an item.
      if (n != 0) nodes.push_back(n);
    }
    // Nodes 9, 4, 9 become 4, 9 and so give two items. An empty node-set appends nothing, which
    // leaves the row an empty list, not a null.
    to_document_order(nodes);
    for (NodeIndex n : nodes) append_text_cell(column, table, n, form, walk);
    return;
  }
  append_value_cell(column, value, table, form, walk);
}

}  // namespace

ExtractedTable query_table(const NodeTable& table, const std::vector<NodeIndex>& rows,
                           const std::vector<std::string>& names,
                           const std::vector<std::string_view>& queries, TextForm form,
                           const std::vector<std::string>& list_names,
                           const PollHook& poll) {
  ExtractedTable result;
  result.names = names;
  result.columns.resize(queries.size());
  result.list_offsets.resize(queries.size());
  std::vector<bool> is_list(queries.size());
  std::vector<ColumnQuery> parsed;
  parsed.reserve(queries.size());
  // `names` needs an entry for each query, since names[col] is read here. A query that does not
  // parse throws before the first row is evaluated.
  for (std::size_t col = 0; col < queries.size(); ++col) {
    parsed.push_back(column_query(queries[col]));
    start_column(result.columns[col], rows.size());
    is_list[col] = is_listed(list_names, names[col]);
    if (is_list[col]) start_list(result.list_offsets[col], 0);
  }
  xpath::QueryContext ctx(table);
  ctx.poll = poll;
  std::vector<NodeIndex> levels;
  TextWalk walk;
  for (NodeIndex row : rows) {
    const bool from_element = table[row].kind == kElement;
    ctx.tick();
    for (std::size_t col = 0; col < parsed.size(); ++col) {
      const ColumnQuery& q = parsed[col];
      StringColumn& column = result.columns[col];
      if (is_list[col]) {
        append_list_items(column, xpath::evaluate_query(ctx, *q.parsed.root, row), table, form,
                          walk);
        // Closed even when no item was appended, since each row needs its own offset.
        close_list_row(result.list_offsets[col], column);
        continue;
      }
      // The shortcut yields just the first matching node, which is enough for a plain cell but not
      // for a list, so list columns are handled above. It starts from an element; other rows go to
      // the evaluator.
      if (from_element && q.is_child_path) {
        const NodeIndex first = first_on_child_path(table, row, q.child_path, levels);
        if (first == 0) {
          append_null(column);
        } else {
          append_text_cell(column, table, first, form, walk);
        }
        continue;
      }
      append_value_cell(column, xpath::evaluate_query(ctx, *q.parsed.root, row), table, form, walk);
    }
  }
  result.rows = rows.size();
  for (StringColumn& column : result.columns) finish_column(column);
  return result;
}

// Records are scanned by rising index, so the result is already sorted and free of duplicates.
std::vector<NodeIndex> elements_named(const NodeTable& table, std::string_view name) {
  std::vector<NodeIndex> found;
  for (std::uint64_t i = 2; i < table.count; ++i) {
    const NodeRecord& record = table.nodes[i];
    if (record.kind == kElement && node_name(record).equals(name.data(), name.size())) {
      found.push_back(static_cast<NodeIndex>(i));
    }
  }
  return found;
}

// std::unique drops only neighbouring equals, so the sort has to come first.
void to_document_order(std::vector<NodeIndex>& nodes) {
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

// Each node adds one cell, even when its text is empty, so cell i belongs to nodes[i].
StringColumn node_values(const NodeTable& table, const std::vector<NodeIndex>& nodes,
                         TextForm form) {
  StringColumn column;
  start_column(column, nodes.size());
  TextWalk walk;
  for (NodeIndex node : nodes) append_text_cell(column, table, node, form, walk);
  finish_column(column);
  return column;
}

}  // namespace brindlex::extract
