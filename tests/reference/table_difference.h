// The first difference between two node tables, field by field, for holding
// the parser to its reference.
#pragma once

#include <string>

#include "document/node_table.h"

namespace brindlex::testing {

// "" when `got` and `want` hold the same records (every field, names and
// values pointing at the same bytes of the source), the same root, the same
// promise of contiguous subtrees and the
// same long values; otherwise a description of the first difference.
std::string table_difference(const NodeTable& got, const NodeTable& want);

}  // namespace brindlex::testing
