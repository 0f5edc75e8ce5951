// One parse of a large text on two threads, with the table one pass makes.
//
// The text is cut in two. The second thread parses from the cut as if it
// lay outside any construct, at a depth it does not know, into a table of
// its own; this thread parses up to the cut, and when its reading stops
// exactly there, appends the second part's records after its own and links
// them into the elements open at the cut. Whenever that cannot be shown to
// give what one pass gives (the cut lay inside a construct, the depth limit
// could be reached across it, the second part failed or never started),
// this thread parses on from where it stopped, as one pass would.
#pragma once

#include <cstddef>

#include "document/node_table.h"
#include "poll/poll_hook.h"
#include "split_parse/run_both.h"

namespace brindlex {

// Texts from this size on are parsed on two threads when a second one is
// given: a parse of this much takes about 0.3 ms, of which handing half over
// and appending it costs about a third.
constexpr std::size_t kTwoThreadShredBytes = std::size_t{512} << 10;

// Where a parse in two cuts `length` bytes at `text`: the first "<" at or
// after the middle that opens a start or end tag, or the end of the text
// when there is none.
const char* middle_cut(const char* text, std::size_t length);

// How a parse in two went.
struct SplitOutcome {
  bool joined = false;          // the second thread's part was used
  bool copied_on_both = false;  // and that thread copied half of its records
};

// shred(text, length, poll), with the text cut at `cut` (any position from
// `text` to its end) and the part after it given to the second thread of
// `run_both`. `poll` is called on this thread only. `outcome`, when given,
// tells how it went.
NodeTable shred_in_two(const char* text, std::size_t length, const char* cut, const PollHook& poll,
                       const RunBoth& run_both, SplitOutcome* outcome = nullptr);

// shred(text, length, poll), on two threads when `run_both` is set and the
// text is large enough.
NodeTable shred_large(const char* text, std::size_t length, const PollHook& poll, const RunBoth& run_both);

}  // namespace brindlex
