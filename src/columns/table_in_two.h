// A table of child-path columns read on two threads: the calling thread
// reads the rows up to a cut, a second thread those from the cut on, and
// the second part's cells are appended to the first's. The parts join only
// where one pass would have read the same: the first part's reading stops
// at the cut itself, outside a row, and the second part neither closes
// elements above the depth at the cut nor meets the depth limit; otherwise
// the calling thread reads on from where it stopped, as one pass does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "columns/direct_plan.h"
#include "extract/extracted_table.h"
#include "poll/poll_hook.h"
#include "split_parse/run_both.h"

namespace brindlex::columns {

// Below this a second thread costs more than it saves.
constexpr std::size_t kTwoThreadTableBytes = std::size_t{512} << 10;

// The first start tag of a row (`<` and the row name, not followed by a
// name byte) at or after the middle of the text; the end when none is.
// It may lie in a comment or a value: the join then does not hold.
const char* row_cut(const char* text, std::size_t length, std::string_view row_name);

// direct_query_table (direct_table.h), the second part read from `cut` (any
// position in the text) by the second half of `run_both`. Only the calling
// thread calls `poll`.
bool direct_query_table_in_two(const char* text, std::size_t length, const char* cut,
                               const DirectPlan& plan, const std::vector<std::string>& names,
                               extract::TextForm form, const PollHook& poll, const RunBoth& run_both,
                               extract::ExtractedTable& out);

}  // namespace brindlex::columns
