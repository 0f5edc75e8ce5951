/*
 * Picks the reader for a plan: inferred columns go to the record reader, child paths to the query
 * reader, on two threads where size and cut allow.
 */
#include "columns/direct_table.h"

#include "columns/table_in_two.h"

namespace brindlex::columns {

bool direct_table(const char* text, std::size_t length, const DirectPlan& plan,
                  const std::vector<std::string>& names, extract::TextForm form,
                  const std::vector<std::string>& list_names, const PollHook& poll,
                  extract::ExtractedTable& out, const RunBoth& run_both) {
  if (plan.inferred) return direct_record_table(text, length, plan, form, list_names, poll, out);
  if (run_both && length >= kTwoThreadTableBytes) {
    const char* cut = row_cut(text, length, plan.row_name);
    // A cut at the end of the text leaves a second thread nothing to read, so one pass reads it
    // all.
    if (cut != text + length) {
      return direct_query_table_in_two(text, length, cut, plan, names, form, poll, run_both, out);
    }
  }
  return direct_query_table(text, length, plan, names, form, poll, out);
}

}  // namespace brindlex::columns
