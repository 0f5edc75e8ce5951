#include "stream/record_scanner.h"

#include <cstring>

#include "document/char_class.h"
#include "document/markup_scan.h"
#include "scan/class_cursor.h"
#include "scan/markup_grammar.h"

namespace brindlex::stream {
namespace {

// Start tags are read for where they end; their names and attributes make
// nothing here.
struct IgnoredTag {
  void element(const char*, const char*) {}
  void attribute(const char*, const char*, const char*, const char*) {}
};

// kFromBlockStart: the scan starts at a "<" of a block whose state is not
// known, and counts depth relative to it, unbounded, noting its extremes
// (BlockScan); otherwise it counts depth as the parser does.
template <bool kFromBlockStart>
class Scanner {
 public:
  Scanner(const char* buffer, std::size_t size, bool at_end, const std::string& name, ScanState& state,
          RecordSink& sink, BlockScan* block = nullptr)
      : begin_(buffer), end_(buffer + size), at_end_(at_end), name_(name), state_(state), sink_(sink),
        block_(block) {}

  // The cursor is a local, passed only to inlined code, so that it stays in
  // registers across the sink's calls. The next "<" is stepped to as in the
  // parser.
  std::size_t run(std::size_t from) {
    const char* pos = begin_ + from;
    scan::ClassCursor cursor(pos, end_, window_bits_);
    scan::ClassPositions<scan::kLessThan> less_than(cursor, pos);
    while (pos < end_) {
      const char* lt = less_than.current();
      if (lt == end_) return size();
      less_than.advance();
      const char* next = construct(cursor, lt);
      if (next == nullptr) return static_cast<std::size_t>(lt - begin_);
      pos = next;
      if (less_than.current() < pos) less_than.seek(pos);
    }
    return size();
  }

 private:
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

  // The position after the construct at `lt`, or nullptr when it is not
  // complete in the buffer. The grammar reads it as the parser does; what
  // the end of the buffer cuts off waits for more text instead.
  const char* construct(scan::ClassCursor& cursor, const char* lt) {
    const char* p = lt + 1;
    if (p == end_) return nullptr;
    // Too few bytes yet to tell a comment, a CDATA section or a DOCTYPE.
    if (*p == '!' && end_ - p < 8 && !at_end_) return nullptr;
    IgnoredTag tag;
    const scan::MarkupRead read = scan::read_markup(cursor, lt, tag);
    if (read.cut) return nullptr;
    if (read.kind == scan::Markup::kStartTag) return past_start_tag(lt, read);
    if (read.kind == scan::Markup::kEndTag) close_element(read.next);
    return read.next;
  }

  const char* past_start_tag(const char* lt, const scan::MarkupRead& read) {
    // Whether "/" ends the tag shows only with the byte after it.
    if (read.empty && read.tag_end + 1 == end_ && !at_end_) return nullptr;
    // The tag is complete: from here on nothing returns early.
    const std::size_t name_size = static_cast<std::size_t>(read.name_end - read.name);
    const bool is_record = !state_.in_record && name_size == name_.size() &&
                           std::memcmp(read.name, name_.data(), name_size) == 0;
    if (is_record) {
      state_.in_record = true;
      state_.record_depth = state_.depth;
      state_.record_start = static_cast<std::size_t>(lt - begin_);
    }
    if (read.empty) {
      if (is_record) end_record(read.next);
      return read.next;
    }
    if constexpr (kFromBlockStart) {
      if (state_.depth == block_->lowest) block_->lowest_name.assign(read.name, read.name_end);
      if (++state_.depth > block_->highest) block_->highest = state_.depth;
    } else {
      if (state_.depth == 0) state_.top_name.assign(read.name, read.name_end);
      if (state_.depth < scan::kMaxOpenDepth) ++state_.depth;
    }
    return read.next;
  }

  void close_element(const char* after) {
    if constexpr (kFromBlockStart) {
      if (--state_.depth < block_->lowest) {
        block_->lowest = state_.depth;
        block_->lows.push_back(static_cast<std::size_t>(after - begin_));
        block_->lowest_name.clear();
      }
    } else {
      if (state_.depth > 0) --state_.depth;
    }
    if (state_.in_record && state_.depth <= state_.record_depth) end_record(after);
  }

  void end_record(const char* after) {
    state_.in_record = false;
    sink_.record(state_.record_start, static_cast<std::size_t>(after - begin_));
  }

  const char* begin_;
  const char* end_;
  bool at_end_;
  const std::string& name_;
  ScanState& state_;
  RecordSink& sink_;
  BlockScan* block_;
  scan::WindowBits window_bits_;
};

struct SpanSink : RecordSink {
  std::vector<RecordSpan>& spans;
  explicit SpanSink(std::vector<RecordSpan>& to) : spans(to) {}
  void record(std::size_t begin, std::size_t end) override { spans.push_back({begin, end}); }
};

}  // namespace

bool starts_cut_off_record(const char* tail, std::size_t size, const std::string& name) {
  // The size test comes first, as it keeps both tail[0] and the comparison inside the tail.
  if (size < name.size() + 1 || tail[0] != '<' || std::memcmp(tail + 1, name.data(), name.size()) != 0) {
    return false;
  }
  // For the name "item", "<item" and "<item id=" match, while "<items" does not.
  return size == name.size() + 1 || !has_class(tail[name.size() + 1], kNameCharBit);
}

std::string cut_off_start_tag(const char* tail, std::size_t size) {
  if (size < 2 || tail[0] != '<' || !has_class(tail[1], kNameStartBit)) return {};
  return std::string(tail + 1, brindlex::scan_name(tail + 1, tail + size));
}

std::size_t scan_records(const char* buffer, std::size_t size, std::size_t from, bool at_end,
                         const std::string& name, ScanState& state, RecordSink& sink) {
  return Scanner<false>(buffer, size, at_end, name, state, sink).run(from);
}

BlockScan scan_block(const char* block, std::size_t size, const std::string& name) {
  BlockScan scan;
  const char* lt = size == 0 ? nullptr : static_cast<const char*>(std::memchr(block, '<', size));
  scan.first = lt ? static_cast<std::size_t>(lt - block) : size;
  ScanState state;
  SpanSink sink(scan.records);
  scan.resume = Scanner<true>(block, size, false, name, state, sink, &scan).run(scan.first);
  scan.depth = state.depth;
  scan.open = state.in_record;
  scan.open_start = state.record_start;
  scan.open_depth = state.record_depth;
  return scan;
}

}  // namespace brindlex::stream
