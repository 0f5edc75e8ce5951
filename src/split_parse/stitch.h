// Joining a part parsed from the middle of a text onto the part before it.
#pragma once

#include <vector>

#include "document/shredder.h"

namespace brindlex {

// What a parse from the middle of the text (Shredder<true>) leaves.
struct MiddlePart {
  NodeTable table;
  std::vector<TopLevelRun> top_level_runs;
  long deepest = 0;
};

// Whether the middle part, read as if its first byte lay outside any
// construct at an unknown depth, read what one pass over the whole text
// reads, given that the part before it stopped exactly at its first byte
// with `depth_at_cut` elements open: every element it opened was opened in
// one pass too, within the depth limit.
bool middle_part_fits(long depth_at_cut, const MiddlePart& part);

// Appends the middle part's records to `before`'s table after its own, with
// every index moved on, links its top-level runs into `before`'s open
// elements (each end tag between two runs closes one of them), and sets the
// root if `before` has none. The table is then the one a single pass makes,
// as far as the record array goes: capacity included.
void append_middle_part(Shredder<false>& before, const MiddlePart& part);

}  // namespace brindlex
