/*
 * Collects the pieces in a buffer, scans it for complete records and then drops the bytes no
 * longer needed. Positions in the scan state count from the start of that buffer, and base_ turns
 * them into offsets in the whole text.
 */
#include "stream/record_reader.h"

#include <cstring>

namespace brindlex::stream {

void RecordReader::feed(const char* data, std::size_t size, RecordHandler& handler) {
  pending_.append(data, size);
  scan(false, handler);
}

std::uint64_t RecordReader::finish(RecordHandler& handler) {
  scan(true, handler);
  if (state_.in_record) {
    state_.in_record = false;
    return pending_.size() - state_.record_start;
  }
  const char* tail = pending_.data() + scan_pos_;
  const std::size_t left = pending_.size() - scan_pos_;
  if (starts_cut_off_record(tail, left, record_name_)) return left;
  if (state_.depth > 0) {
    open_element_ = state_.top_name;
  } else {
    open_element_ = cut_off_start_tag(tail, left);
  }
  return 0;
}

void RecordReader::scan(bool at_end, RecordHandler& handler) {
  handler_ = &handler;
  scan_pos_ = scan_records(pending_.data(), pending_.size(), scan_pos_, at_end, record_name_,
                           state_, *this);
  handler_ = nullptr;
  // An open record is kept from its "<", because the handler gets it as one block. With
  // record_start 600 and scan_pos_ 900, 600 bytes go: base_ grows by 600 and the two become 0 and
  // 300.
  const std::size_t keep = state_.in_record ? state_.record_start : scan_pos_;
  if (keep == 0) return;
  const std::size_t left = pending_.size() - keep;
  if (left != 0) std::memmove(pending_.data(), pending_.data() + keep, left);
  pending_.resize_uninitialized(left);
  base_ += keep;
  scan_pos_ -= keep;
  if (state_.in_record) state_.record_start -= keep;
}

void RecordReader::record(std::size_t begin, std::size_t end) {
  handler_->on_record(pending_.data() + begin, end - begin, base_ + begin);
}

}  // namespace brindlex::stream
