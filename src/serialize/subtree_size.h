#pragma once

#include <cstddef>

#include "document/node_table.h"

namespace brindlex {

// Number of records in the subtree of the element at `index` (the element,
// its attributes and all its content), as laid out by the parser: a subtree's
// records are contiguous in document order. Used to size output buffers, so
// on tables laid out otherwise the answer is only an estimate.
std::size_t subtree_record_count(const NodeTable& table, NodeIndex index);

// How many source bytes the subtree of the element at `index` spans, from
// its name to the end of its last record's name or value: about the size of
// its compact output. 0 on tables whose subtrees are not contiguous.
std::size_t subtree_source_bytes(const NodeTable& table, NodeIndex index);

}  // namespace brindlex
