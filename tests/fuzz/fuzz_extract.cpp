// Fuzz target: values and string columns drawn from any document.
//
// The first byte picks the text form (bit 0: decoded); the rest is the
// document. Its top-level element's children become rows (at most
// kMaxRows, so that the inferred table, rows times distinct names, stays
// small), for the inferred record shape and for a fixed set of column
// queries. Every column must be well formed in the Arrow layout, and the
// "." column must hold exactly the string value of each row. Decoding never
// lengthens a cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document/shred.h"
#include "extract/extracted_table.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const TextForm form = (data[0] & 1) ? TextForm::kDecoded : TextForm::kAsWritten;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const NodeTable table = shred(text.data(), text.size());
  std::vector<NodeIndex> rows = xpath::run_query(table, {table.root_index}, "*");
  if (rows.size() > kMaxRows) rows.resize(kMaxRows);

  check_table(record_table(table, rows, form));

  const std::vector<std::string> names{"self", "attr", "child", "text", "parent", "union"};
  const std::vector<std::string_view> queries{".", "@*", "*", "text()", "..", "*/@* | text()"};
  const ExtractedTable by_query = query_table(table, rows, names, queries, form);
  check_table(by_query);

  // The "." column holds each row's string value, as node_values gives it.
  const StringColumn values = node_values(table, rows, form);
  check_column(values, rows.size());
  const StringColumn as_written = node_values(table, rows, TextForm::kAsWritten);
  for (std::uint64_t row = 0; row < rows.size(); ++row) {
    check(cell_is_valid(by_query.columns[0], row));
    check(cell(by_query.columns[0], row) == cell(values, row));
    check(cell(values, row).size() <= cell(as_written, row).size());
  }
  return 0;
}
