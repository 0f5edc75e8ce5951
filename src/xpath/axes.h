// The nodes each axis reaches from a context node.
#pragma once

#include <cstddef>

#include "xpath/context.h"
#include "xpath/node_test.h"

namespace brindlex::xpath {

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// The parent of any node: an attribute's is its element; 0 for the
// document record.
NodeIndex parent_of(const NodeTable& t, NodeIndex n);

// Appends to `out` the nodes of the step's axis from `c` that pass its node
// test, in axis order (reverse axes nearest first), at most `limit` of them.
void collect_axis(QueryContext& ctx, const XPathStep& step, NodeIndex c, NodeList& out,
                  std::size_t limit = kNoLimit);

}  // namespace brindlex::xpath
