#include "columns/direct_table.h"

namespace brindlex::columns {

bool direct_table(const char* text, std::size_t length, const DirectPlan& plan,
                  const std::vector<std::string>& names, extract::TextForm form,
                  const std::vector<std::string>& list_names, const PollHook& poll,
                  extract::ExtractedTable& out) {
  if (plan.inferred) return direct_record_table(text, length, plan, form, list_names, poll, out);
  return direct_query_table(text, length, plan, names, form, poll, out);
}

}  // namespace brindlex::columns
