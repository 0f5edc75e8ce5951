// Whether two tables hold the same columns, in the same order, with the
// same cells: names, row counts, nulls, bytes and list rows, whatever the
// width of their offsets or the capacity of their buffers.
#pragma once

#include "extract/extracted_table.h"

namespace brindlex::extract {

bool same_table(const ExtractedTable& a, const ExtractedTable& b);

}  // namespace brindlex::extract
