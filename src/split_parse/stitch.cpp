/*
 * Joins a part parsed from mid-text onto the table before it, in three calls whose order matters:
 * make room, copy, link. The part's first two slots are not carried over, so its index 2 lands at
 * `base` and the others shift by the same amount.
 */
#include "split_parse/stitch.h"

namespace brindlex {

bool middle_part_fits(long depth_at_cut, const MiddlePart& part) {
  return depth_at_cut + part.deepest <= scan::kMaxOpenDepth;
}

NodeIndex make_room_for(Shredder<false>& before, const MiddlePart& part) {
  NodeTable& table = before.table();
  const NodeIndex base = static_cast<NodeIndex>(table.count);
  before.reserve_records(table.count + part.table.count - 2);
  // With a count of 10 before and 5 in the part, `base` is 10 and the count becomes 13; slots 10
  // to 12 are filled only by the copy.
  table.count += part.table.count - 2;
  return base;
}

void copy_middle_records(const MiddlePart& part, std::uint64_t from, std::uint64_t to, NodeRecord* records,
                         NodeIndex base) {
  const NodeIndex shift = base - 2;
  // 0 means no link, so it must not be shifted.
  auto moved = [shift](NodeIndex i) { return i == 0 ? 0 : i + shift; };
  for (std::uint64_t i = from; i < to; ++i) {
    NodeRecord r = part.table.nodes[i];
    r.first_child = moved(r.first_child);
    r.next_sibling = moved(r.next_sibling);
    r.first_attr = moved(r.first_attr);
    records[i + shift] = r;
  }
}

// Must follow the copy, which would overwrite the sibling links set here between runs that both
// land at the document.
void link_middle_part(Shredder<false>& before, const MiddlePart& part, NodeIndex base) {
  NodeTable& table = before.table();
  const NodeIndex shift = base - 2;
  for (const LongValue& v : part.table.long_values) table.long_values.push_back({v.index + shift, v.length});

  // The open elements at the cut take the runs: the first run goes to the
  // innermost, and each end tag after a run closes one, down to the
  // document, where end tags do nothing.
  OpenElement levels[scan::kMaxOpenDepth + 1];
  long depth = before.depth();
  std::memcpy(levels, before.open_elements(), static_cast<std::size_t>(depth + 1) * sizeof(OpenElement));
  const std::vector<TopLevelRun>& runs = part.top_level_runs;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const TopLevelRun& run = runs[k];
    if (run.first != 0) {
      OpenElement& level = levels[depth];
      if (level.last_child != 0) {
        table.nodes[level.last_child].next_sibling = run.first + shift;
      } else {
        table.nodes[level.parent].first_child = run.first + shift;
      }
      level.last_child = run.last + shift;
      if (depth == 0 && table.root_index == 0 && run.first_element != 0) {
        table.root_index = run.first_element + shift;
      }
    }
    // From depth 2, three runs go to levels 2, 1 and 0. An empty run still closes its level; no
    // end tag follows the last run.
    if (depth > 0 && k + 1 < runs.size()) --depth;
  }
}

}  // namespace brindlex
