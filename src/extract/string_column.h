// A column of strings in the Arrow layout: one data buffer, offsets
// (length + 1 entries) and a validity bitmap (LSB first, 1 = present) that
// exists only once a null has been appended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/raw_memory.h"

namespace brindlex::extract {

struct StringColumn {
  ByteBuffer data;
  // int64 entries while building; finish_column() narrows them to int32
  // when the data fits the 32-bit layout. A column known to stay under
  // 2 GiB is built with int32 entries from the start (start_narrow_column).
  ByteBuffer offsets;
  ByteBuffer validity;
  std::uint64_t length = 0;
  std::uint64_t null_count = 0;
  bool wide_offsets = true;
};

// A column of `expected_rows` rows is on its way; reserving spares regrowth.
void start_column(StringColumn& column, std::uint64_t expected_rows = 0);
// A column whose data cannot reach 2 GiB (its cells lie in disjoint parts
// of a text shorter than that, and decoding never lengthens one): its
// offsets are written as int32 at once, as finish_column would leave them.
void start_narrow_column(StringColumn& column);
inline std::size_t offset_bytes(const StringColumn& column) {
  return column.wide_offsets ? sizeof(std::int64_t) : sizeof(std::int32_t);
}

// Reserves room for `bytes` in one of a column's buffers. A buffer of at
// least `mapped_from` bytes is made a mapped block (raw_memory.h): malloc
// would hand out fresh small pages, a fault each, for every table, where a
// mapped block is in huge pages and is reused from one table to the next.
// A mapped block is at least 4 MiB, and its huge pages are resident as
// soon as touched: a column handed out keeps that from a megabyte on; one
// freed as soon as it is joined to another (the second part of a table
// read on two threads) from a quarter of one.
constexpr std::size_t kMappedColumnBytes = std::size_t{1} << 20;
constexpr std::size_t kMappedPartBytes = std::size_t{256} << 10;
void reserve_column_buffer(ByteBuffer& buffer, std::size_t bytes, std::size_t mapped_from);

// Cells are written as bytes appended to `column.data`, then closed.
inline void append_bytes(StringColumn& column, const char* bytes, std::size_t size) {
  column.data.append(bytes, size);
}
inline void append_offset(StringColumn& column) {
  if (column.wide_offsets) {
    const auto end = static_cast<std::int64_t>(column.data.size());
    column.offsets.append(reinterpret_cast<const char*>(&end), sizeof end);
  } else {
    const auto end = static_cast<std::int32_t>(column.data.size());
    column.offsets.append(reinterpret_cast<const char*>(&end), sizeof end);
  }
}
// Sets the bit of the row after the last one, once the column has a
// bitmap: a byte more every eight rows, grown geometrically.
inline void set_next_validity_bit(StringColumn& column, bool valid) {
  const std::uint64_t row = column.length;
  if (row % 8 == 0) {
    const char none = 0;
    column.validity.append(&none, 1);
  }
  char& byte = column.validity.data()[row / 8];
  const auto bit = static_cast<unsigned char>(1u << (row % 8));
  byte = static_cast<char>(valid ? (static_cast<unsigned char>(byte) | bit) : (static_cast<unsigned char>(byte) & ~bit));
}
// The bitmap appears with the first null: every earlier row is valid.
void materialise_validity(StringColumn& column);
// Inline: a table closes a cell per row and column.
inline void close_cell(StringColumn& column) {
  append_offset(column);
  if (column.null_count != 0) set_next_validity_bit(column, true);
  ++column.length;
}
inline void append_null(StringColumn& column) {
  if (column.null_count == 0) materialise_validity(column);
  append_offset(column);
  set_next_validity_bit(column, false);
  ++column.length;
  ++column.null_count;
}
void append_nulls(StringColumn& column, std::uint64_t count);
inline void append_cell(StringColumn& column, const char* bytes, std::size_t size) {
  append_bytes(column, bytes, size);
  close_cell(column);
}

// Appends the cells of `later` (both columns unfinished, their offsets of
// one width) after those of `column`: a table read in parts is joined so.
void append_column(StringColumn& column, const StringColumn& later);

// Narrows the offsets to 32 bits when the data is under 2 GiB.
void finish_column(StringColumn& column);

// Reading a finished or unfinished column back (tests, small consumers).
std::int64_t cell_offset(const StringColumn& column, std::uint64_t row);
bool cell_is_valid(const StringColumn& column, std::uint64_t row);

}  // namespace brindlex::extract
