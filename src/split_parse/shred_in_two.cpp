/*
 * Parses one text as two runs of bytes split at a cut near its middle. The second run's records
 * are copied into the first run's table and linked there. When the halves do not join, the first
 * parse carries on alone to the end.
 */
#include "split_parse/shred_in_two.h"

#include <cstring>
#include <utility>

#include "document/char_class.h"
#include "document/shred.h"
#include "split_parse/middle_job.h"

namespace brindlex {

const char* middle_cut(const char* text, std::size_t length) {
  const char* end = text + length;
  for (const char* p = text + length / 2; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (p == nullptr || p + 1 == end) break;
    // A '<' before '!' or '?' is passed over; with no match the cut is the end.
    if (p[1] == '/' || has_class(p[1], kNameStartBit)) return p;
  }
  return end;
}

NodeTable shred_in_two(const char* text, std::size_t length, const char* cut, const PollHook& poll,
                       const RunBoth& run_both, SplitOutcome* outcome) {
  check_source_size(length);
  const char* end = text + length;
  MiddleJob middle(text, length, cut);
  NodeTable result;
  auto first = [&] {
    try {
      middle.first_started();
      Shredder<false> before(text, length, length, poll);
      const char* stopped = before.parse(text, cut);
      SplitOutcome how;
      const MiddlePart* part = stopped == cut ? middle.wait(poll) : nullptr;
      if (part != nullptr && middle_part_fits(before.depth(), *part)) {
        const NodeIndex base = make_room_for(before, *part);
        const std::uint64_t share_end = middle.share_copying(before.table().nodes, base);
        // With 10 records and a helping thread, share_end is 2 + 8 / 2 = 6: this thread copies 2
        // to 5, the other 6 to 9.
        copy_middle_records(*part, 2, share_end, before.table().nodes, base);
        middle.wait_for_copying();
        link_middle_part(before, *part, base);
        how = {true, share_end < part->table.count};
      } else {
        middle.abandon();
      }
      if (!how.joined) before.parse(stopped, end);
      if (outcome != nullptr) *outcome = how;
      result = before.finish();
    } catch (...) {
      // Nothing can throw while the second thread copies into the table.
      middle.abandon();
      throw;
    }
  };
  // Both jobs hold this frame's locals by reference, so run_both must not return before both
  // finish. If `first` runs before `second` starts, it takes over the whole text.
  run_both(first, [&] { middle.run(); });
  return result;
}

NodeTable shred_large(const char* text, std::size_t length, const PollHook& poll, const RunBoth& run_both) {
  if (!run_both || length < kTwoThreadShredBytes) return shred(text, length, poll);
  return shred_in_two(text, length, middle_cut(text, length), poll, run_both);
}

}  // namespace brindlex
