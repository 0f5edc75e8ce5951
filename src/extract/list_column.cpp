/*
 * Keeps a list column's row offsets as packed int32 values in a byte buffer. start_list comes
 * first; close_list_row then follows each row's cells and records the running item count, so row r
 * runs from entry r up to entry r + 1.
 */
#include "extract/list_column.h"

#include <algorithm>
#include <cstring>

namespace brindlex::extract {
namespace {

void append_offset(ByteBuffer& row_offsets, std::uint64_t items) {
  // A document of at most 4 GiB holds fewer than 2^31 nodes that can be items.
  const auto offset = static_cast<std::int32_t>(items);
  row_offsets.append(reinterpret_cast<const char*>(&offset), sizeof offset);
}

}  // namespace

void start_list(ByteBuffer& row_offsets, std::uint64_t empty_rows) {
  row_offsets.resize_uninitialized(0);
  row_offsets.reserve(static_cast<std::size_t>((empty_rows + 1) * sizeof(std::int32_t)));
  // The bound is inclusive: two empty rows need three zeros, one start and two ends.
  for (std::uint64_t i = 0; i <= empty_rows; ++i) append_offset(row_offsets, 0);
}

void close_list_row(ByteBuffer& row_offsets, const StringColumn& items) {
  append_offset(row_offsets, items.length);
}

std::int32_t list_offset(const ByteBuffer& row_offsets, std::uint64_t row) {
  std::int32_t offset;
  std::memcpy(&offset, row_offsets.data() + row * sizeof offset, sizeof offset);
  return offset;
}

bool is_listed(const std::vector<std::string>& list_names, std::string_view name) {
  return std::find(list_names.begin(), list_names.end(), name) != list_names.end();
}

}  // namespace brindlex::extract
