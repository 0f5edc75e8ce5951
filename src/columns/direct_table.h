// Tables read in one pass over the text (row_scan.h), cell for cell what
// record_table and query_table give over the parsed document.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "columns/direct_plan.h"
#include "extract/extracted_table.h"
#include "poll/poll_hook.h"
#include "split_parse/run_both.h"

namespace brindlex::columns {

// The table `plan` asks for from `text` into `out`; false (with `out`
// unspecified) when the text has a shape the pass does not follow (a row
// inside a row, elements at the depth limit): the caller then parses it and
// reads the node table. `names` are the columns' names when not inferred.
// `poll` is called now and then and may throw to stop. Given `run_both`, a
// large table of child-path columns is read on two threads
// (table_in_two.h), with the same result.
bool direct_table(const char* text, std::size_t length, const DirectPlan& plan,
                  const std::vector<std::string>& names, extract::TextForm form,
                  const std::vector<std::string>& list_names, const PollHook& poll,
                  extract::ExtractedTable& out, const RunBoth& run_both = RunBoth());

// The two readers behind it, one per kind of plan.
bool direct_query_table(const char* text, std::size_t length, const DirectPlan& plan,
                        const std::vector<std::string>& names, extract::TextForm form,
                        const PollHook& poll, extract::ExtractedTable& out);
bool direct_record_table(const char* text, std::size_t length, const DirectPlan& plan,
                         extract::TextForm form, const std::vector<std::string>& list_names,
                         const PollHook& poll, extract::ExtractedTable& out);

}  // namespace brindlex::columns
