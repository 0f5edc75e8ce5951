/*
 * Finds where to split a table's text, scanning forward from its middle for a row's start tag.
 */
#include "columns/table_in_two.h"

#include <cstring>

#include "document/char_class.h"

namespace brindlex::columns {

const char* row_cut(const char* text, std::size_t length, std::string_view row_name) {
  const char* end = text + length;
  const std::size_t tag = row_name.size() + 1;
  for (const char* p = text + length / 2; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    // For the name `row`, tag is 4 and p[4] must lie inside the text; any later `<` has less room
    // still.
    if (p == nullptr || static_cast<std::size_t>(end - p) <= tag) break;
    if (std::memcmp(p + 1, row_name.data(), row_name.size()) == 0 && !has_class(p[tag], kNameCharBit)) return p;
  }
  return end;
}

}  // namespace brindlex::columns
