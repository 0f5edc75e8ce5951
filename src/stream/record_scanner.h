// Finds the records of one element name in XML text that arrives in pieces.
//
// The scanner reads markup with the parser's grammar (scan/markup_grammar.h:
// comments, CDATA sections, processing instructions, document type
// declarations and quoted attribute values are stepped over whole, so a
// "<name" inside them starts nothing), and follows the element depth as the
// parser does, its depth limit included. A record is an element of the name that is not
// inside another record, from its start tag to the end tag that closes it;
// records of the name nested inside belong to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brindlex::stream {

struct ScanState {
  long depth = 0;              // element depth, as the parser counts it
  bool in_record = false;
  long record_depth = 0;       // depth outside the record's element
  std::size_t record_start = 0;  // offset of the record's "<" in the buffer
  std::string top_name;        // the element that took the depth from 0 to 1
};

// Called with [begin, end) of each complete record, as offsets into the
// buffer being scanned.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void record(std::size_t begin, std::size_t end) = 0;
};

// Scans buffer[from, size) and returns where scanning must resume once more
// text is appended: the "<" of a construct that is not complete yet, or
// `size`. `at_end` says no more text will come, which completes what the end
// of the text completes for the parser (a "/" ending a start tag).
// `state.record_start` is an offset into the same buffer.
// Whether the text at `tail` (the unscanned rest of a finished text) is a
// start tag of `name` that the end of the text cut off: the parser still
// makes an element of it.
bool starts_cut_off_record(const char* tail, std::size_t size, const std::string& name);
// The name of the start tag that `tail` (the unscanned rest of a finished
// text) begins with, or "" when it begins with none.
std::string cut_off_start_tag(const char* tail, std::size_t size);

std::size_t scan_records(const char* buffer, std::size_t size, std::size_t from, bool at_end,
                         const std::string& name, ScanState& state, RecordSink& sink);

struct RecordSpan {
  std::size_t begin;
  std::size_t end;
};

// A block of text scanned on its own, from its first "<" on, as if that "<"
// began a construct outside any record, at a depth not known: depths are
// counted from 0 there, without the parser's bounds (0 and kMaxOpenDepth),
// so that once the real state at `first` is known (RecordReader::feed_block)
// the findings either map onto it exactly or are seen not to.
struct BlockScan {
  std::size_t first = 0;   // the first "<", or the block's size
  std::size_t resume = 0;  // as scan_records returns it, at_end false
  std::vector<RecordSpan> records;
  long depth = 0;          // at `resume`
  long lowest = 0;         // the extremes the depth took
  long highest = 0;
  // lows[i]: where the end tag that first took the depth to -(i + 1) ends.
  std::vector<std::size_t> lows;
  // The last start tag that opened an element at depth `lowest`, after the
  // depth last fell to it ("" if none).
  std::string lowest_name;
  bool open = false;       // a record left open at `resume`
  std::size_t open_start = 0;
  long open_depth = 0;
};

BlockScan scan_block(const char* block, std::size_t size, const std::string& name);

}  // namespace brindlex::stream
