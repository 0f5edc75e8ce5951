// Rows of a document turned into string columns: the record shape inferred
// from the rows, or one column per relative query. Columns whose names are
// asked for as lists hold every value a row has for them, in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/node_table.h"
#include "extract/list_column.h"
#include "extract/node_text.h"
#include "extract/string_column.h"
#include "poll/poll_hook.h"

namespace brindlex::extract {

struct ExtractedTable {
  std::vector<std::string> names;
  std::vector<StringColumn> columns;
  // One per column: empty for a column of one cell per row; for a list
  // column, its row offsets into the column's cells (see list_column.h).
  std::vector<ByteBuffer> list_offsets;
  std::uint64_t rows = 0;
  // Every column's data is known to be well-formed UTF-8 (checked by the
  // threads that read a table in parts); otherwise its reader checks it.
  bool utf8_checked = false;
};

// Every element named `name` in `table`, in document order: what "//name"
// selects, by one pass over the records. Names match byte for byte.
std::vector<NodeIndex> elements_named(const NodeTable& table, std::string_view name);

// Rows of a table: `nodes` in document order, each once, as a node-set is
// (the engine leaves a single path's result in evaluation order).
void to_document_order(std::vector<NodeIndex>& nodes);

// The shape a record reader gives by default: a column per attribute of the
// row elements, a column named after the row for a row's own text (when it
// has no element children and is not all whitespace), then a column per
// child element name, in first-seen order. A child's cell is its text when
// it has no element children, else null; a name seen twice in one row keeps
// the later value (so a child overrides an attribute of its name, in the
// attribute's column); a value a row lacks is null. Rows that are not
// elements are all null. A column named in `list_names` is a list column
// instead: every value the row gives that name, in order (null items for
// children with element children), an empty list for a row with none.
ExtractedTable record_table(const NodeTable& table, const std::vector<NodeIndex>& rows,
                            TextForm form, const std::vector<std::string>& list_names = {});

// One column per expression, evaluated from each row as a query on the
// document is (relative paths from the row, absolute ones from the
// document): a node-set's cell is the string value of its first node, null
// when it is empty; any other value's cell is its string. A column named in
// `list_names` holds the string value of every node its node-set holds
// instead, in document order, each once (a value that is not a node-set
// gives one item). `poll` is called now and then and may throw to stop.
// Throws xpath::SyntaxError for an expression the parser refuses.
ExtractedTable query_table(const NodeTable& table, const std::vector<NodeIndex>& rows,
                           const std::vector<std::string>& names,
                           const std::vector<std::string_view>& queries, TextForm form,
                           const std::vector<std::string>& list_names = {},
                           const PollHook& poll = PollHook());

// The string value of each node, as one column without nulls.
StringColumn node_values(const NodeTable& table, const std::vector<NodeIndex>& nodes,
                         TextForm form);

}  // namespace brindlex::extract
