// List columns: each row holds a run of the column's cells (zero or more),
// as Arrow's list layout has it. The cells are an ordinary StringColumn;
// the row offsets say where each row's run starts (rows + 1 int32 entries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/raw_memory.h"
#include "extract/string_column.h"

namespace brindlex::extract {

// Starts the offsets of a list column; `empty_rows` rows with no items
// come before what is appended next.
void start_list(ByteBuffer& row_offsets, std::uint64_t empty_rows);

// Ends a row: its items are the cells appended to `items` since the row
// before it ended.
void close_list_row(ByteBuffer& row_offsets, const StringColumn& items);

// Where row `row`'s items start in the cells (tests, small consumers).
std::int32_t list_offset(const ByteBuffer& row_offsets, std::uint64_t row);

// A plain column's row offsets are left empty.
inline bool is_list(const ByteBuffer& row_offsets) { return row_offsets.size() != 0; }

// Whether `name` is one of the column names asked for as lists.
bool is_listed(const std::vector<std::string>& list_names, std::string_view name);

}  // namespace brindlex::extract
