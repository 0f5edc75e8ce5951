// Fuzz target: values and string columns drawn from any document, read
// whole and read as a stream of records.
//
// The first byte picks the text form (bit 0: decoded), the second the size
// of the pieces the stream is fed, the third the records per chunk and
// whether workers run; the rest is the document. Its top-level element's
// children become rows (at most kMaxRows, so that the inferred table, rows
// times distinct names, stays small), for the inferred record shape and for
// a fixed set of column queries. Every column must be well formed in the
// Arrow layout, the "." column must hold exactly the string value of each
// row, decoding never lengthens a cell, and the direct walk of child-step
// columns must land on the node the evaluator lists first. The records named like the first
// row, read in pieces, must give the rows and cells a whole read gives; read
// straight from the text in one pass, they must give the very table the node
// table gives, or be refused only for a row inside a row or markup at the
// depth limit; read in two parts cut where the fuzzer chooses (the second
// byte, and bit 1 of the first: at the next "<"), the very table of one
// pass, or a refusal where one pass refuses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columns/direct_table.h"
#include "columns/table_in_two.h"
#include "document/shred.h"
#include "extract/child_path.h"
#include "extract/extracted_table.h"
#include "extract/same_table.h"
#include "extract/utf8_check.h"
#include "scan/markup_grammar.h"
#include "stream/chunk_job.h"
#include "stream/record_stream.h"
#include "xpath/query.h"

namespace {

using namespace brindlex;
using namespace brindlex::extract;

constexpr std::size_t kMaxRows = 64;

void check(bool condition) {
  if (!condition) std::abort();
}

std::string_view cell(const StringColumn& column, std::uint64_t row) {
  const std::int64_t begin = cell_offset(column, row);
  const std::int64_t end = cell_offset(column, row + 1);
  return {column.data.data() + begin, static_cast<std::size_t>(end - begin)};
}

void check_column(const StringColumn& column, std::uint64_t rows) {
  check(column.length == rows);
  check(column.offsets.size() == (rows + 1) * (column.wide_offsets ? 8 : 4));
  check(cell_offset(column, 0) == 0);
  std::uint64_t nulls = 0;
  for (std::uint64_t row = 0; row < rows; ++row) {
    check(cell_offset(column, row) <= cell_offset(column, row + 1));
    if (!cell_is_valid(column, row)) {
      ++nulls;
      check(cell_offset(column, row) == cell_offset(column, row + 1));
    }
  }
  check(nulls == column.null_count);
  check(static_cast<std::uint64_t>(cell_offset(column, rows)) == column.data.size());
  if (column.null_count != 0) check(column.validity.size() >= (rows + 7) / 8);
}

void check_table(const ExtractedTable& table) {
  check(table.names.size() == table.columns.size());
  for (const StringColumn& column : table.columns) check_column(column, table.rows);
}

// Rows as maps from column name to the cells that are not null, so that
// tables whose chunks inferred different columns compare by content.
using Row = std::map<std::string_view, std::string_view>;

void append_rows(const ExtractedTable& table, std::vector<Row>& rows) {
  const std::size_t first = rows.size();
  rows.resize(first + table.rows);
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    for (std::uint64_t r = 0; r < table.rows; ++r) {
      if (cell_is_valid(table.columns[c], r)) rows[first + r][table.names[c]] = cell(table.columns[c], r);
    }
  }
}

// Beyond this depth the parser flattens elements, and a record read on its
// own would nest differently; such documents are not compared.
constexpr long kMaxComparedDepth = 200;

// Deepest element nesting below the document record (index 1), so that
// elements after the first top-level one count too.
long max_depth(const NodeTable& table) {
  long deepest = 0;
  std::vector<std::pair<NodeIndex, long>> stack{{1, 0}};
  while (!stack.empty() && table.count > 1) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    for (NodeIndex c = table.nodes[node].first_child; c != 0; c = table.nodes[c].next_sibling) {
      if (table.nodes[c].kind == kElement) stack.push_back({c, depth + 1});
    }
  }
  return deepest;
}

void check_stream(const NodeTable& table, const std::string& text, const std::string& name,
                  TextForm form, std::size_t piece, std::size_t batch, unsigned threads) {
  stream::ChunkSettings settings;
  settings.record_name = name;
  settings.form = form;
  settings.infer_columns = (batch & 1) != 0;
  settings.column_names = {"self", "attr", "child"};
  settings.column_queries = {".", "@*", "*"};
  const std::vector<NodeIndex> rows = elements_named(table, name);
  const std::vector<std::string_view> queries(settings.column_queries.begin(),
                                              settings.column_queries.end());
  const ExtractedTable whole = settings.infer_columns
                                   ? record_table(table, rows, form)
                                   : query_table(table, rows, settings.column_names, queries, form);
  std::vector<Row> expected;
  append_rows(whole, expected);

  stream::StreamLimits limits;
  limits.batch_records = batch;
  limits.threads = threads;
  stream::RecordStream records(settings, limits);
  std::vector<ExtractedTable> parts;
  auto take = [&](bool wait) {
    ExtractedTable part;
    while (records.next(part, wait) == stream::RecordStream::Poll::kTable) {
      check_table(part);
      parts.push_back(std::move(part));
    }
  };
  for (std::size_t at = 0; at < text.size(); at += piece) {
    records.feed(text.data() + at, std::min(piece, text.size() - at));
    take(false);
  }
  records.finish();
  take(true);
  // A record the text leaves open is read whole (the parser closes it) but
  // not streamed.
  if (records.truncated_bytes() != 0) return;
  std::vector<Row> streamed;
  for (const ExtractedTable& part : parts) append_rows(part, streamed);
  check(streamed == expected);
}

// Whether an element named `name` holds another of that name.
bool has_nested_row(const NodeTable& table, const std::vector<NodeIndex>& rows, Slice name) {
  for (NodeIndex row : rows) {
    std::vector<NodeIndex> stack{table.nodes[row].first_child};
    while (!stack.empty()) {
      const NodeIndex n = stack.back();
      stack.pop_back();
      if (n == 0) continue;
      stack.push_back(table.nodes[n].next_sibling);
      if (table.nodes[n].kind != kElement) continue;
      if (node_name(table.nodes[n]).equals(name.data, name.size)) return true;
      stack.push_back(table.nodes[n].first_child);
    }
  }
  return false;
}

// A table read in two parts, the second from `cut`, with both parts run on
// this thread in either order: the very table of one pass, or a refusal
// where one pass refuses.
void check_in_two(const std::string& text, const columns::DirectPlan& plan, const std::vector<std::string>& names,
                  TextForm form, std::size_t cut, bool followed, const ExtractedTable& whole) {
  for (const bool second_first : {true, false}) {
    const RunBoth one_thread = [second_first](const std::function<void()>& first,
                                              const std::function<void()>& second) {
      if (second_first) second();
      first();
      if (!second_first) second();
    };
    ExtractedTable parts;
    check(columns::direct_query_table_in_two(text.data(), text.size(), text.data() + cut, plan, names, form,
                                             PollHook(), one_thread, parts) == followed);
    if (followed) check(same_table(parts, whole) && (!parts.utf8_checked || all_utf8(parts)));
  }
}

void check_direct(const NodeTable& table, const std::string& text, const std::string& name,
                  TextForm form, bool lists, std::size_t cut) {
  const std::vector<std::string> names{"a", "attr", "child", "text", "deep", "grand_text", "ns"};
  const std::vector<std::string_view> queries{"a", "@*", "*", "text()", "*/*/@*", "*/text()", "@xmlns"};
  const std::vector<std::string> list_names =
      lists ? std::vector<std::string>{name, "a"} : std::vector<std::string>{};
  const xpath::ParsedQuery rows_query = xpath::parse_query("//" + name);
  for (const bool inferred : {true, false}) {
    columns::DirectPlan plan;
    if (!columns::plan_direct(columns::descendant_name(rows_query), inferred ? nullptr : &queries, names,
                              inferred ? list_names : std::vector<std::string>{}, plan)) {
      // Only a name the query grammar does not read as "//name" is refused.
      check(!rows_query.root || columns::descendant_name(rows_query).empty());
      return;
    }
    const std::vector<NodeIndex> rows = elements_named(table, plan.row_name);
    const std::vector<std::string> plan_lists = inferred ? list_names : std::vector<std::string>{};
    ExtractedTable direct;
    const bool followed =
        columns::direct_table(text.data(), text.size(), plan, names, form, plan_lists, PollHook(), direct);
    if (!inferred) check_in_two(text, plan, names, form, cut, followed, direct);
    if (!followed) {
      check(has_nested_row(table, rows, {plan.row_name.data(), plan.row_name.size()}) ||
            max_depth(table) >= scan::kMaxOpenDepth);
      continue;
    }
    // A list column's items are not one per row.
    if (plan_lists.empty()) check_table(direct);
    const ExtractedTable expected = inferred ? record_table(table, rows, form, plan_lists)
                                             : query_table(table, rows, names, queries, form);
    check(same_table(direct, expected));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return -1;
  const TextForm form = (data[0] & 1) ? TextForm::kDecoded : TextForm::kAsWritten;
  const std::size_t piece = 1 + data[1] % 64;
  const std::size_t batch = 1 + data[2] % 8;
  const unsigned threads = (data[2] & 0x80) ? 2 : 0;
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const NodeTable table = shred(text.data(), text.size());
  std::vector<NodeIndex> rows = xpath::run_query(table, xpath::document_context(table), "*");
  if (rows.size() > kMaxRows) rows.resize(kMaxRows);

  check_table(record_table(table, rows, form));

  const std::vector<std::string> names{"self", "attr", "child", "text", "parent", "union"};
  const std::vector<std::string_view> queries{".", "@*", "*", "text()", "..", "*/@* | text()"};
  const ExtractedTable by_query = query_table(table, rows, names, queries, form);
  check_table(by_query);

  std::vector<NodeIndex> levels;
  for (const char* query : {"*", "*/*", "*/*/@*", "@*", "text()", "*/text()"}) {
    ChildPath path;
    check(as_child_path(xpath::parse_query(query), path));
    for (NodeIndex row : rows) {
      if (table[row].kind != kElement) continue;
      const std::vector<NodeIndex> listed = xpath::run_query(table, row, query);
      check(first_on_child_path(table, row, path, levels) == (listed.empty() ? 0 : listed.front()));
    }
  }

  // The "." column holds each row's string value, as node_values gives it.
  const StringColumn values = node_values(table, rows, form);
  check_column(values, rows.size());
  const StringColumn as_written = node_values(table, rows, TextForm::kAsWritten);
  for (std::uint64_t row = 0; row < rows.size(); ++row) {
    check(cell_is_valid(by_query.columns[0], row));
    check(cell(by_query.columns[0], row) == cell(values, row));
    check(cell(values, row).size() <= cell(as_written, row).size());
  }

  if (!rows.empty()) {
    const Slice name = node_name(table.nodes[rows.front()]);
    // The cut is at a "<" where the piece size falls, or at the piece size
    // itself, so that cuts in text and inside constructs are tried too.
    std::size_t cut = std::min(piece * text.size() / 64, text.size());
    if ((data[0] & 2) != 0) cut = std::min(text.find('<', cut), text.size());
    if (name.size != 0) check_direct(table, text, name.to_string(), form, (data[1] & 0x80) != 0, cut);
    if (name.size != 0 && max_depth(table) <= kMaxComparedDepth) {
      check_stream(table, text, name.to_string(), form, piece, batch, threads);
    }
  }
  return 0;
}
