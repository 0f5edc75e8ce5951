#include <algorithm>

#include "extract/child_path.h"
#include "extract/extracted_table.h"
#include "xpath/query.h"

namespace brindlex::extract {
namespace {

// The first node `query` selects from `context`, or 0. A union's first node
// is its first in document order: the smallest index any branch selects,
// found without the whole-document bookkeeping of a full union.
NodeIndex first_selected(xpath::QueryContext& ctx, const xpath::ParsedQuery& query,
                         const xpath::NodeList& context) {
  if (!query.is_union) {
    const xpath::NodeList selected = xpath::evaluate_path(ctx, query.branches.front(), context);
    return selected.empty() ? 0 : selected.front();
  }
  NodeIndex first = 0;
  for (const xpath::LocationPath& branch : query.branches) {
    for (NodeIndex n : xpath::evaluate_path(ctx, branch, context)) {
      if (n != 0 && (first == 0 || n < first)) first = n;
    }
  }
  return first;
}

// Every node `query` selects from `context`, in document order, each once.
xpath::NodeList all_selected(xpath::QueryContext& ctx, const xpath::ParsedQuery& query,
                             const xpath::NodeList& context) {
  xpath::NodeList all;
  for (const xpath::LocationPath& branch : query.branches) {
    for (NodeIndex n : xpath::evaluate_path(ctx, branch, context)) {
      if (n != 0) all.push_back(n);
    }
  }
  to_document_order(all);
  return all;
}

}  // namespace

ExtractedTable query_table(const NodeTable& table, const std::vector<NodeIndex>& rows,
                           const std::vector<std::string>& names,
                           const std::vector<std::string_view>& queries, TextForm form,
                           const std::vector<std::string>& list_names) {
  ExtractedTable result;
  result.names = names;
  result.columns.resize(queries.size());
  result.list_offsets.resize(queries.size());
  std::vector<bool> is_list(queries.size());
  std::vector<xpath::ParsedQuery> parsed;
  parsed.reserve(queries.size());
  std::vector<ChildPath> child_paths(queries.size());
  std::vector<bool> is_child_path(queries.size());
  for (std::size_t col = 0; col < queries.size(); ++col) {
    parsed.push_back(xpath::parse_query(queries[col]));
    is_child_path[col] = as_child_path(parsed.back(), child_paths[col]);
    start_column(result.columns[col], rows.size());
    is_list[col] = is_listed(list_names, names[col]);
    if (is_list[col]) start_list(result.list_offsets[col], 0);
  }
  xpath::QueryContext ctx(table);
  xpath::NodeList context(1);
  std::vector<NodeIndex> levels;
  TextWalk walk;
  for (NodeIndex row : rows) {
    context[0] = row;
    const bool from_element = table[row].kind == kElement;
    for (std::size_t col = 0; col < parsed.size(); ++col) {
      if (is_list[col]) {
        for (NodeIndex n : all_selected(ctx, parsed[col], context)) {
          append_text_cell(result.columns[col], table, n, form, walk);
        }
        close_list_row(result.list_offsets[col], result.columns[col]);
        continue;
      }
      const NodeIndex first = from_element && is_child_path[col]
                                  ? first_on_child_path(table, row, child_paths[col], levels)
                                  : first_selected(ctx, parsed[col], context);
      if (first == 0) {
        append_null(result.columns[col]);
      } else {
        append_text_cell(result.columns[col], table, first, form, walk);
      }
    }
  }
  result.rows = rows.size();
  for (StringColumn& column : result.columns) finish_column(column);
  return result;
}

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

void to_document_order(std::vector<NodeIndex>& nodes) {
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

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
