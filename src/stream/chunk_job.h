// What a worker does with one chunk of records: parse it and extract the
// rows and columns of every record in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "extract/extracted_table.h"

namespace brindlex::stream {

struct ChunkSettings {
  std::string record_name;
  // Empty: the record shape is inferred per chunk.
  std::vector<std::string> column_names;
  std::vector<std::string> column_queries;
  bool infer_columns = true;
  // Columns that hold every value of a record, as lists.
  std::vector<std::string> list_columns;
  extract::TextForm form = extract::TextForm::kAsWritten;
};

// The records of `text` (whole records, one after another) as a table: a
// row per element of the record name, nested ones included, in document
// order.
extract::ExtractedTable extract_chunk(const char* text, std::size_t size,
                                      const ChunkSettings& settings);

}  // namespace brindlex::stream
