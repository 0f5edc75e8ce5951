/*
 * Reads the text through a RecordReader and keeps the offsets of records that reach a target. The
 * size of starts_ is also the index of the next target to meet.
 */
#include "stream/record_starts.h"

#include <utility>

namespace brindlex::stream {

RecordStarts::RecordStarts(std::string record_name, std::vector<std::uint64_t> targets)
    : reader_(std::move(record_name)), targets_(std::move(targets)) {}

void RecordStarts::feed(const char* data, std::size_t size) {
  size_ += size;
  reader_.feed(data, size, *this);
}

std::vector<std::uint64_t> RecordStarts::finish() {
  reader_.finish(*this);
  while (starts_.size() < targets_.size()) starts_.push_back(size_);
  return std::move(starts_);
}

void RecordStarts::on_record(const char* /*data*/, std::size_t /*size*/, std::uint64_t offset) {
  // One record can meet several targets: targets 0, 50 and 60 with records at 5 and 80 give 5, 80
  // and 80.
  while (starts_.size() < targets_.size() && targets_[starts_.size()] <= offset) {
    starts_.push_back(offset);
  }
}

}  // namespace brindlex::stream
