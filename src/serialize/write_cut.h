// Cutting one write in two, so that both halves can be written at once.
#pragma once

#include <vector>

#include "document/node_table.h"

namespace brindlex {

// The second half starts at node `at`; `open` lists the elements open around
// it, outermost (the node the write starts at) first. `at` is 0 when there is
// no cut.
struct WriteCut {
  NodeIndex at = 0;
  std::vector<NodeIndex> open;
};

// A cut of the subtree of `start` into two runs of about the same number of
// records. Found only on parser tables, whose subtrees are contiguous; other
// tables, and subtrees too small to share, get no cut.
WriteCut find_write_cut(const NodeTable& table, NodeIndex start);

}  // namespace brindlex
