#include "stream/record_reader.h"

#include <cstring>

#include "scan/markup_grammar.h"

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

bool RecordReader::depths_fit(const BlockScan& scan) const {
  // A record whose start tag the depth limit kept from opening an element
  // ends at the next end tag, which no depth of the block's scan tells.
  if (state_.in_record && state_.depth <= state_.record_depth) return false;
  return state_.depth + scan.lowest >= 0 && state_.depth + scan.highest <= scan::kMaxOpenDepth;
}

void RecordReader::feed_block(const SharedText& block, const BlockScan& scan, RecordHandler& handler) {
  const char* text = block->data();
  const std::size_t size = block->size();
  const std::uint64_t block_offset = base_ + pending_.size();
  feed(text, scan.first, handler);
  // The serial scan reaches the block's first "<" outside any construct
  // only when it consumed everything before it.
  if (scan.first == size || scan_pos_ != pending_.size() || !depths_fit(scan)) {
    feed(text + scan.first, size - scan.first, handler);
    return;
  }
  // From here the block's scan is the serial one, depths moved by `base`,
  // but for a record open at `first`, which the block's scan did not know.
  const long base = state_.depth;
  if (base + scan.lowest == 0 && !scan.lowest_name.empty()) state_.top_name = scan.lowest_name;
  std::size_t real = 0;  // the first of the block's records that is one
  if (state_.in_record) {
    // The record ends at the end tag that first takes the depth back to
    // where it started; the block's records before that lie inside it.
    const auto low = static_cast<std::size_t>(base - state_.record_depth - 1);
    if (low >= scan.lows.size()) {
      pending_.append(text + scan.first, size - scan.first);
      scan_pos_ = pending_.size() - (size - scan.resume);
      state_.depth = base + scan.depth;
      return;
    }
    const std::size_t end = scan.lows[low];
    pending_.append(text + scan.first, end - scan.first);
    state_.in_record = false;
    handler.on_record(pending_.data() + state_.record_start, pending_.size() - state_.record_start,
                      base_ + state_.record_start);
    while (real < scan.records.size() && scan.records[real].begin < end) ++real;
  }
  for (; real < scan.records.size(); ++real) {
    const RecordSpan& span = scan.records[real];
    handler.on_block_record(block, span.begin, span.end, block_offset + span.begin);
  }
  // What the serial scan keeps at the block's end: the unscanned tail, or
  // the open record from its start.
  const std::size_t keep = scan.open ? scan.open_start : scan.resume;
  pending_.resize_uninitialized(0);
  pending_.append(text + keep, size - keep);
  base_ = block_offset + keep;
  scan_pos_ = scan.resume - keep;
  state_.depth = base + scan.depth;
  state_.in_record = scan.open;
  state_.record_start = 0;
  state_.record_depth = base + scan.open_depth;
}

void RecordReader::record(std::size_t begin, std::size_t end) {
  handler_->on_record(pending_.data() + begin, end - begin, base_ + begin);
}

}  // namespace brindlex::stream
