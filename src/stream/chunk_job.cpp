#include "stream/chunk_job.h"

#include "document/shred.h"
#include "xpath/query.h"

namespace brindlex::stream {

extract::ExtractedTable extract_chunk(const ByteBuffer& chunk, const ChunkSettings& settings) {
  const NodeTable table = shred(chunk.data() ? chunk.data() : "", chunk.size());
  std::vector<NodeIndex> rows =
      xpath::run_query(table, xpath::NodeList{table.root_index}, "//" + settings.record_name);
  extract::to_document_order(rows);
  if (settings.infer_columns) return extract::record_table(table, rows, settings.form);
  const std::vector<std::string_view> queries(settings.column_queries.begin(),
                                              settings.column_queries.end());
  return extract::query_table(table, rows, settings.column_names, queries, settings.form);
}

}  // namespace brindlex::stream
