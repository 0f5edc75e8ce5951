#include "stream/chunk_job.h"

#include "document/shred.h"

namespace brindlex::stream {

std::vector<NodeIndex> elements_named(const NodeTable& table, const std::string& name) {
  // A plain pass over the records: names are matched byte for byte, any
  // bytes at all, as the scanner that cut the records matched them.
  std::vector<NodeIndex> found;
  for (std::uint64_t i = 2; i < table.count; ++i) {
    const NodeRecord& record = table.nodes[i];
    if (record.kind == kElement && node_name(record).equals(name.data(), name.size())) {
      found.push_back(static_cast<NodeIndex>(i));
    }
  }
  return found;
}

extract::ExtractedTable extract_chunk(const ByteBuffer& chunk, const ChunkSettings& settings) {
  const NodeTable table = shred(chunk.data() ? chunk.data() : "", chunk.size());
  const std::vector<NodeIndex> rows = elements_named(table, settings.record_name);
  if (settings.infer_columns) return extract::record_table(table, rows, settings.form);
  const std::vector<std::string_view> queries(settings.column_queries.begin(),
                                              settings.column_queries.end());
  return extract::query_table(table, rows, settings.column_names, queries, settings.form);
}

}  // namespace brindlex::stream
