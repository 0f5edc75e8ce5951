/*
 * Shreds the chunk into a node table, finds the elements of the record name and makes them rows,
 * with columns either inferred from those rows or given by the configured queries.
 */
#include "stream/chunk_job.h"

#include "document/shred.h"

namespace brindlex::stream {

extract::ExtractedTable extract_chunk(const ByteBuffer& chunk, const ChunkSettings& settings) {
  const NodeTable table = shred(chunk.data() ? chunk.data() : "", chunk.size());
  const std::vector<NodeIndex> rows = extract::elements_named(table, settings.record_name);
  if (settings.infer_columns) {
    return extract::record_table(table, rows, settings.form, settings.list_columns);
  }
  // The views borrow the strings of settings, so no query text is copied.
  const std::vector<std::string_view> queries(settings.column_queries.begin(),
                                              settings.column_queries.end());
  return extract::query_table(table, rows, settings.column_names, queries, settings.form,
                              settings.list_columns);
}

}  // namespace brindlex::stream
