/*
 * Builds, joins and reads string columns made of text bytes, row offsets and a validity bitmap
 * that is needed once there is a null. A column is started with a leading offset, filled cell by
 * cell or by append_column, and then finished, which narrows its offsets to 32 bits where the text
 * size allows.
 */
#include "extract/string_column.h"

#include <cstring>
#include <limits>

namespace brindlex::extract {
namespace {

// Appends `count` bits (LSB first) after the first `at` bits of `bitmap`,
// whose bits from `at` on are clear: those of `bits`, or all set when
// `bits` is null.
void append_bits(ByteBuffer& bitmap, std::uint64_t at, const char* bits, std::uint64_t count) {
  // New bytes are zeroed because the loop below ORs bits in. With at = 5 and count = 6, needed is
  // 2 and shift is 5: the value 0x3F sets bits 5 to 7 of byte 0, and its remainder sets bits 0 to
  // 2 of byte 1.
  const std::size_t old = bitmap.size();
  const auto needed = static_cast<std::size_t>((at + count + 7) / 8);
  if (needed > old) {
    bitmap.resize_uninitialized(needed);
    std::memset(bitmap.data() + old, 0, needed - old);
  }
  auto* out = reinterpret_cast<unsigned char*>(bitmap.data());
  const unsigned shift = static_cast<unsigned>(at % 8);
  const std::size_t first = static_cast<std::size_t>(at / 8);
  const auto bytes = static_cast<std::size_t>((count + 7) / 8);
  for (std::size_t i = 0; i < bytes; ++i) {
    unsigned value = bits == nullptr ? 0xFFu : static_cast<unsigned char>(bits[i]);
    // Clears bits past `count`, so that the bitmap's tail stays clear for the next append.
    if (i + 1 == bytes && count % 8 != 0) value &= (1u << (count % 8)) - 1u;
    out[first + i] = static_cast<unsigned char>(out[first + i] | (value << shift));
    // The bound keeps the spill inside the buffer when the last bits end in the current byte.
    if (shift != 0 && first + i + 1 < needed) {
      out[first + i + 1] = static_cast<unsigned char>(out[first + i + 1] | (value >> (8 - shift)));
    }
  }
}

template <class Offset>
void shift_offsets(const char* from, char* to, std::size_t count, std::int64_t by) {
  for (std::size_t i = 0; i < count; ++i) {
    Offset offset;
    std::memcpy(&offset, from + i * sizeof offset, sizeof offset);
    offset = static_cast<Offset>(offset + by);
    std::memcpy(to + i * sizeof offset, &offset, sizeof offset);
  }
}

}  // namespace

// A size from `mapped_from` up to the threshold is raised to kMapThreshold; smaller and larger
// ones are reserved as given.
void reserve_column_buffer(ByteBuffer& buffer, std::size_t bytes, std::size_t mapped_from) {
  buffer.reserve(bytes >= mapped_from && bytes < kMapThreshold ? kMapThreshold : bytes);
}

// Both columns must have the same offset width, as `later` is read with the width of `column`.
// With 10 bytes in `column` and later offsets 0, 3, 5, the entries added are 13 and 15; the
// leading 0 is dropped because the last offset of `column` already marks that place.
void append_column(StringColumn& column, const StringColumn& later) {
  const auto base = static_cast<std::int64_t>(column.data.size());
  // Grown once, to the size the joined column has, if at all.
  column.data.reserve(column.data.size() + later.data.size());
  column.data.append(later.data.data(), later.data.size());
  const std::size_t old = column.offsets.size();
  const auto rows = static_cast<std::size_t>(later.length);
  const std::size_t width = offset_bytes(column);
  column.offsets.resize_uninitialized(old + rows * width);
  const char* from = later.offsets.data() + width;  // past its leading 0
  char* to = column.offsets.data() + old;
  if (column.wide_offsets) {
    shift_offsets<std::int64_t>(from, to, rows, base);
  } else {
    shift_offsets<std::int32_t>(from, to, rows, base);
  }
  if (column.null_count != 0 || later.null_count != 0) {
    // A column without nulls may have no bitmap, so its earlier rows are marked valid before bits
    // are added after them. This uses the old length and null count, which is why both are updated
    // last.
    if (column.null_count == 0) materialise_validity(column);
    append_bits(column.validity, column.length, later.null_count != 0 ? later.validity.data() : nullptr,
                later.length);
  }
  column.length += later.length;
  column.null_count += later.null_count;
}

void start_column(StringColumn& column, std::uint64_t expected_rows) {
  column = StringColumn{};
  // Room for one 64-bit entry per row plus the leading one: 3 rows reserve 32 bytes.
  column.offsets.reserve(static_cast<std::size_t>((expected_rows + 1) * sizeof(std::int64_t)));
  append_offset(column);
}

void start_narrow_column(StringColumn& column) {
  column = StringColumn{};
  column.wide_offsets = false;
  append_offset(column);
}

void materialise_validity(StringColumn& column) {
  const std::size_t bytes = static_cast<std::size_t>((column.length + 7) / 8);
  if (bytes == 0) return;
  column.validity.resize_uninitialized(bytes);
  std::memset(column.validity.data(), 0xFF, bytes);
  // Bits past the last row must be clear, as append_bits requires: 10 rows take 2 bytes, the
  // second being 0x03.
  if (column.length % 8 != 0) {
    column.validity.data()[bytes - 1] =
        static_cast<char>((1u << (column.length % 8)) - 1u);
  }
}

void append_nulls(StringColumn& column, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) append_null(column);
}

void finish_column(StringColumn& column) {
  if (!column.wide_offsets) return;
  // Offsets are positions in `data`, so when its size fits in an int32 they all do. Larger columns
  // keep wide offsets.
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

// `row` may equal the column's length, which gives the end of the last cell.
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

// The bitmap is not read while there are no nulls, since it may be empty then. Otherwise row 10 is
// bit 2 of byte 1.
bool cell_is_valid(const StringColumn& column, std::uint64_t row) {
  if (column.null_count == 0) return true;
  const unsigned char byte = static_cast<unsigned char>(column.validity.data()[row / 8]);
  return (byte >> (row % 8)) & 1u;
}

}  // namespace brindlex::extract
