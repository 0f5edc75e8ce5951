#include "extract/string_column.h"

#include <cstring>
#include <limits>

namespace brindlex::extract {
namespace {

void set_validity_bit(StringColumn& column, std::uint64_t row, bool valid) {
  const std::size_t needed = static_cast<std::size_t>(row / 8 + 1);
  if (column.validity.size() < needed) {
    const std::size_t old = column.validity.size();
    column.validity.resize_uninitialized(needed);
    std::memset(column.validity.data() + old, 0, needed - old);
  }
  unsigned char& byte = reinterpret_cast<unsigned char&>(column.validity.data()[row / 8]);
  const unsigned char bit = static_cast<unsigned char>(1u << (row % 8));
  byte = valid ? (byte | bit) : (byte & ~bit);
}

// The bitmap appears with the first null: every earlier row is valid.
void materialise_validity(StringColumn& column) {
  const std::size_t bytes = static_cast<std::size_t>((column.length + 7) / 8);
  if (bytes == 0) return;
  column.validity.resize_uninitialized(bytes);
  std::memset(column.validity.data(), 0xFF, bytes);
  if (column.length % 8 != 0) {
    column.validity.data()[bytes - 1] =
        static_cast<char>((1u << (column.length % 8)) - 1u);
  }
}

}  // namespace

void start_column(StringColumn& column, std::uint64_t expected_rows) {
  column = StringColumn{};
  column.offsets.reserve(static_cast<std::size_t>((expected_rows + 1) * sizeof(std::int64_t)));
  append_offset(column);
}

void mark_valid(StringColumn& column, std::uint64_t row) { set_validity_bit(column, row, true); }

void append_null(StringColumn& column) {
  if (column.null_count == 0) materialise_validity(column);
  append_offset(column);
  set_validity_bit(column, column.length, false);
  ++column.length;
  ++column.null_count;
}

void append_nulls(StringColumn& column, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) append_null(column);
}

void finish_column(StringColumn& column) {
  if (!column.wide_offsets) return;
  if (column.data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
  // In place: entry i moves from byte 8i to byte 4i, never ahead of a later
  // entry that is still to be read.
  const std::size_t entries = column.offsets.size() / sizeof(std::int64_t);
  char* bytes = column.offsets.data();
  for (std::size_t i = 0; i < entries; ++i) {
    std::int64_t wide;
    std::memcpy(&wide, bytes + i * sizeof wide, sizeof wide);
    const std::int32_t narrow = static_cast<std::int32_t>(wide);
    std::memcpy(bytes + i * sizeof narrow, &narrow, sizeof narrow);
  }
  column.offsets.resize_uninitialized(entries * sizeof(std::int32_t));
  column.wide_offsets = false;
}

std::int64_t cell_offset(const StringColumn& column, std::uint64_t row) {
  if (column.wide_offsets) {
    std::int64_t wide;
    std::memcpy(&wide, column.offsets.data() + row * sizeof wide, sizeof wide);
    return wide;
  }
  std::int32_t narrow;
  std::memcpy(&narrow, column.offsets.data() + row * sizeof narrow, sizeof narrow);
  return narrow;
}

bool cell_is_valid(const StringColumn& column, std::uint64_t row) {
  if (column.null_count == 0) return true;
  const unsigned char byte = static_cast<unsigned char>(column.validity.data()[row / 8]);
  return (byte >> (row % 8)) & 1u;
}

}  // namespace brindlex::extract
