// Where records start, for splitting a large text into ranges that each
// begin at a record: the first record at or after each target offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/record_reader.h"

namespace brindlex::stream {

class RecordStarts : private RecordHandler {
 public:
  // `targets` are byte offsets in ascending order.
  RecordStarts(std::string record_name, std::vector<std::uint64_t> targets);

  void feed(const char* data, std::size_t size);
  // For each target, the offset of the first record that starts at or after
  // it, or the size of the text when none does.
  std::vector<std::uint64_t> finish();

 private:
  void on_record(const char* data, std::size_t size, std::uint64_t offset) override;

  RecordReader reader_;
  std::vector<std::uint64_t> targets_;
  std::vector<std::uint64_t> starts_;
  std::uint64_t size_ = 0;
};

}  // namespace brindlex::stream
