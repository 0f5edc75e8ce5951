// Cuts text that arrives in pieces into whole records of one element name,
// keeping only what is still needed: the unscanned tail and the open record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "document/raw_memory.h"
#include "stream/record_scanner.h"

namespace brindlex::stream {

// A block of text that no one changes once it is shared.
using SharedText = std::shared_ptr<const ByteBuffer>;

class RecordHandler {
 public:
  virtual ~RecordHandler() = default;
  // A whole record: its bytes (valid during the call only), and the offset
  // of its first byte in the text.
  virtual void on_record(const char* data, std::size_t size, std::uint64_t offset) = 0;
  // A whole record that lies in `block`, at [begin, end).
  virtual void on_block_record(const SharedText& block, std::size_t begin, std::size_t end,
                               std::uint64_t offset) {
    on_record(block->data() + begin, end - begin, offset);
  }
};

class RecordReader : private RecordSink {
 public:
  explicit RecordReader(std::string record_name) : record_name_(std::move(record_name)) {}

  void feed(const char* data, std::size_t size, RecordHandler& handler);
  // Feeds a block whose own scan (scan_block) is known: the same records
  // and state as feed(), but where the scan from the block's first "<"
  // agrees with the state the text before it leaves there, only the text
  // before that "<" is scanned here. Otherwise the rest of the block is
  // scanned here too.
  void feed_block(const SharedText& block, const BlockScan& scan, RecordHandler& handler);
  // No more text. Returns the size of a record the text left open (0 if none).
  std::uint64_t finish(RecordHandler& handler);
  // After finish(): the outermost element the text left open outside any
  // record (its start tag cut off included), or "" when there is none.
  const std::string& open_element() const { return open_element_; }

  const std::string& record_name() const { return record_name_; }

 private:
  void scan(bool at_end, RecordHandler& handler);
  void record(std::size_t begin, std::size_t end) override;
  // Whether the depths the block's scan went through stay within the
  // parser's bounds from the depth at its first "<", and an open record
  // opened an element.
  bool depths_fit(const BlockScan& scan) const;

  const std::string record_name_;
  ByteBuffer pending_;
  std::uint64_t base_ = 0;  // offset in the text of pending_[0]
  std::size_t scan_pos_ = 0;
  ScanState state_;
  std::string open_element_;
  RecordHandler* handler_ = nullptr;  // during a scan
};

}  // namespace brindlex::stream
