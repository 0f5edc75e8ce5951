/*
 * Compares two tables by content, stopping at the first difference. Cells are read through
 * cell_offset, so a column with wide offsets can equal one with narrow offsets; `utf8_checked`
 * plays no part.
 */
#include "extract/same_table.h"

#include <cstring>

namespace brindlex::extract {
namespace {

bool same_cells(const StringColumn& a, const StringColumn& b) {
  if (a.length != b.length || a.null_count != b.null_count) return false;
  for (std::uint64_t row = 0; row < a.length; ++row) {
    // Tells a null from an empty string, which both may span zero bytes.
    if (cell_is_valid(a, row) != cell_is_valid(b, row)) return false;
    const std::int64_t a_begin = cell_offset(a, row);
    const std::int64_t size = cell_offset(a, row + 1) - a_begin;
    const std::int64_t b_begin = cell_offset(b, row);
    if (cell_offset(b, row + 1) - b_begin != size) return false;
    // Columns without text may have no buffer to point to, so memcmp is skipped for empty cells.
    if (size != 0 && std::memcmp(a.data.data() + a_begin, b.data.data() + b_begin,
                                 static_cast<std::size_t>(size)) != 0) {
      return false;
    }
  }
  return true;
}

bool same_list_rows(const ByteBuffer& a, const ByteBuffer& b, std::uint64_t rows) {
  if (is_list(a) != is_list(b)) return false;
  if (!is_list(a)) return true;
  // Inclusive, because `rows` rows have rows + 1 offsets, the last being the end of the final run.
  for (std::uint64_t row = 0; row <= rows; ++row) {
    if (list_offset(a, row) != list_offset(b, row)) return false;
  }
  return true;
}

}  // namespace

bool same_table(const ExtractedTable& a, const ExtractedTable& b) {
  if (a.rows != b.rows || a.names != b.names || a.columns.size() != b.columns.size()) return false;
  for (std::size_t col = 0; col < a.columns.size(); ++col) {
    if (!same_cells(a.columns[col], b.columns[col])) return false;
    // Stands in where `list_offsets` is shorter than `columns`: a missing entry equals an empty
    // one, a plain column.
    static const ByteBuffer kPlain;
    const ByteBuffer& a_rows = col < a.list_offsets.size() ? a.list_offsets[col] : kPlain;
    const ByteBuffer& b_rows = col < b.list_offsets.size() ? b.list_offsets[col] : kPlain;
    if (!same_list_rows(a_rows, b_rows, a.rows)) return false;
  }
  return true;
}

}  // namespace brindlex::extract
