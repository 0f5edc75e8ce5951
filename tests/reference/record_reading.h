// What a RecordReader finds in a text: its records, the bytes left in an
// open record and the element left open, read by the serial scan or block
// by block through feed_block, for tests that hold the second to the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "stream/record_reader.h"

namespace brindlex::testing {

struct Reading {
  std::vector<std::pair<std::uint64_t, std::string>> records;  // offset, bytes
  std::uint64_t truncated = 0;
  std::string open_element;
  bool operator==(const Reading& other) const {
    return records == other.records && truncated == other.truncated &&
           open_element == other.open_element;
  }
};

inline void PrintTo(const Reading& reading, std::ostream* out) {
  for (const auto& [offset, bytes] : reading.records) *out << "\n  " << offset << ": " << bytes;
  *out << "\n  truncated " << reading.truncated << ", open <" << reading.open_element << ">";
}

struct CollectRecords : stream::RecordHandler {
  Reading& reading;
  explicit CollectRecords(Reading& into) : reading(into) {}
  void on_record(const char* data, std::size_t size, std::uint64_t offset) override {
    reading.records.emplace_back(offset, std::string(data, size));
  }
};

// The text fed whole to the serial scan.
inline Reading read_serially(const std::string& text, const std::string& name) {
  Reading reading;
  CollectRecords collect(reading);
  stream::RecordReader reader(name);
  reader.feed(text.data(), text.size(), collect);
  reading.truncated = reader.finish(collect);
  reading.open_element = reader.open_element();
  return reading;
}

// The text cut at `cuts` (ascending) into blocks, each scanned on its own
// and fed with feed_block.
inline Reading read_in_blocks(const std::string& text, const std::string& name,
                              const std::vector<std::size_t>& cuts) {
  Reading reading;
  CollectRecords collect(reading);
  stream::RecordReader reader(name);
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
    auto block = std::make_shared<ByteBuffer>();
    block->append(text.data() + from, to - from);
    const stream::BlockScan scan = stream::scan_block(block->data(), block->size(), name);
    reader.feed_block(block, scan, collect);
    from = to;
  }
  reading.truncated = reader.finish(collect);
  reading.open_element = reader.open_element();
  return reading;
}

}  // namespace brindlex::testing
