// Joining a part parsed from the middle of a text onto the part before it.
#pragma once

#include <cstdint>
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

// Appending the middle part's records to `before`'s table after its own
// takes three steps, the second of which may be shared between threads:

// 1. Grows `before`'s table to hold both parts, doubling as one pass would
// (so the capacity matches too), and returns the index the middle part's
// first record gets.
NodeIndex make_room_for(Shredder<false>& before, const MiddlePart& part);

// 2. Copies the middle part's records [from, to) (its own indices, from 2
// on) to their places in `records`, the middle part starting at `base`,
// with every link moved on.
void copy_middle_records(const MiddlePart& part, std::uint64_t from, std::uint64_t to, NodeRecord* records,
                         NodeIndex base);

// 3. Once every record is copied: appends the long values, links the
// middle part's top-level runs into `before`'s open elements (each end tag
// between two runs closes one of them) and sets the root if `before` has
// none.
void link_middle_part(Shredder<false>& before, const MiddlePart& part, NodeIndex base);

}  // namespace brindlex
