// Whether bytes are well-formed UTF-8, as Arrow's string type requires.
#pragma once

#include <cstddef>

namespace brindlex::extract {

// Offset of the first byte that does not start or continue a well-formed
// sequence (overlong forms, surrogates and code points past U+10FFFF are
// malformed), or `size` when all are well formed.
std::size_t first_invalid_utf8(const char* data, std::size_t size);

struct ExtractedTable;

// Whether every column's data is well-formed UTF-8.
bool all_utf8(const ExtractedTable& table);

}  // namespace brindlex::extract
