/*
 * Turns one chunk of text into a table by one of two routes. The direct route reads cells straight
 * from the text; if it declines, the chunk is parsed into a node table, from which the rows and
 * then the columns are taken.
 */
#include "stream/chunk_job.h"

#include "columns/direct_table.h"
#include "document/shred.h"

namespace brindlex::stream {

extract::ExtractedTable extract_chunk(const char* text, std::size_t size,
                                      const ChunkSettings& settings) {
  if (text == nullptr) text = "";
  // These views point into `settings`, which must outlive their use here.
  const std::vector<std::string_view> queries(settings.column_queries.begin(),
                                              settings.column_queries.end());
  // Straight from the text when the columns allow and the records do not
  // nest; through the node table otherwise, with the same cells.
  columns::DirectPlan plan;
  extract::ExtractedTable direct;
  // The order matters: `direct_table` reads the plan that `plan_direct` fills. If either returns
  // false, `direct` is dropped and parsing starts over from the whole text.
  if (columns::plan_direct(settings.record_name, settings.infer_columns ? nullptr : &queries,
                           settings.column_names, settings.list_columns, plan) &&
      columns::direct_table(text, size, plan, settings.column_names, settings.form,
                            settings.list_columns, PollHook(), direct)) {
    return direct;
  }
  const NodeTable table = shred(text, size);
  const std::vector<NodeIndex> rows = extract::elements_named(table, settings.record_name);
  if (settings.infer_columns) {
    return extract::record_table(table, rows, settings.form, settings.list_columns);
  }
  return extract::query_table(table, rows, settings.column_names, queries, settings.form,
                              settings.list_columns);
}

}  // namespace brindlex::stream
