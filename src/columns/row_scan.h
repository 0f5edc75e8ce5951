// One pass over XML text that reports, for every element named like the
// rows, what the node table would hold below it, without building records:
// the markup is read by the parser's own grammar (scan::read_markup) and
// the open elements are counted as the parser counts them, so that each
// event stands for exactly one record the parser would have made.
//
// The pass gives up (returns false) where following the parser would take
// more than a count of open elements: a row inside a row, and a start tag
// at the depth limit, past which the parser flattens elements.
//
// A scan may also read a text in parts (see direct_in_two.h): one up to a
// cut, one from the cut on. The part from the cut does not know the depth
// there, so it counts depths from the cut and keeps the lowest it reaches
// (end tags closing elements opened before the cut) and the deepest it
// opens at; the parts join only where those show that one pass would have
// counted the same.
#pragma once

#include <cstddef>
#include <string_view>

#include "document/node_table.h"
#include "document/same_bytes.h"
#include "poll/poll_hook.h"
#include "scan/markup_walk.h"

namespace brindlex::columns {

// Input is polled about as often as the parser polls it.
constexpr std::size_t kRowScanPollBytes = std::size_t{1} << 18;

// What a row reader hears, in document order. Depths count from the row
// (0): an element opened directly in the row is at depth 1.
//   void row_start(const char* name, const char* name_end);
//   void element_open(const char* name, const char* name_end, long depth);
//   void attribute(const char* name, const char* name_end, const char* value,
//                  const char* value_end, long depth);   // value null: none
//   void character_data(std::uint8_t kind, const char* from, const char* to,
//                       long depth);   // kText or kCData, child of `depth`
//   void element_close(long depth);   // depth >= 1
//   void row_end();
template <class RowReader>
class RowScan {
 public:
  RowScan(const char* text, std::size_t length, std::string_view row_name, RowReader& reader,
          const PollHook& poll)
      : text_(text), end_(text + length), row_name_(row_name), reader_(reader),
        poll_(poll, kRowScanPollBytes) {}

  bool run() {
    if (read_until(text_, end_) == nullptr) return false;
    finish();
    return true;
  }

  // Reads from `from` (outside any construct, where the last read stopped)
  // up to `stop`; returns where reading stopped (scan::walk_markup_until),
  // or null when the pass gives up.
  const char* read_until(const char* from, const char* stop) {
    return scan::walk_markup_until(text_, from, stop, end_, window_bits_, *this);
  }

  // At the end of the text: the parser leaves what the text does not close
  // open.
  void finish() {
    while (row_depth_ != 0) end_tag();
  }

  // This scan reads the part from a cut: depths count from a base far
  // above any depth a text can close, so that they stay positive.
  void start_at_cut() { depth_ = lowest_ = deepest_open_ = base_ = kCutBase; }
  bool in_row() const { return row_depth_ != 0; }
  long depth() const { return depth_; }
  // Whether a part from the cut read as one pass reads it, once that pass
  // is `depth_at_cut` elements deep at the cut and outside a row there: no
  // end tag met the top level, and no start tag the depth limit.
  bool follows_from(long depth_at_cut) const {
    return lowest_ - base_ >= -depth_at_cut && depth_at_cut + (deepest_open_ - base_) < scan::kMaxOpenDepth;
  }

  // What scan::walk_markup reports, read as the parser reads it.
  void at(std::size_t offset) { poll_.at(offset); }
  void text(const char* from, const char* to) { character_data(kText, from, to); }
  void element(const char* name, const char* name_end) { opens_row_ = open(name, name_end); }
  void attribute(const char* name, const char* name_end, const char* value, const char* value_end) {
    if (row_depth_ != 0 || opens_row_) {
      reader_.attribute(name, name_end, value, value_end, depth_ + 1 - row_base());
    }
  }
  bool markup(const char*, const scan::MarkupRead& read) {
    if (give_up_) return false;
    switch (read.kind) {
      case scan::Markup::kStartTag:
        start_tag_read(opens_row_, read.empty);
        break;
      case scan::Markup::kEndTag:
        end_tag();
        break;
      case scan::Markup::kCData:
        character_data(kCData, read.content, read.content_end);
        break;
      default:
        // Comments, instructions and declarations are no character data.
        break;
    }
    return true;
  }

 private:
  // The absolute depth of the row element once opened.
  long row_base() const { return row_depth_ != 0 ? row_depth_ : depth_ + 1; }

  // True when the element opens a row.
  bool open(const char* name, const char* name_end) {
    if (depth_ == scan::kMaxOpenDepth) {
      give_up_ = true;
      return false;
    }
    if (depth_ > deepest_open_) deepest_open_ = depth_;
    const auto size = static_cast<std::size_t>(name_end - name);
    const bool is_row = size == row_name_.size() && same_bytes(name, row_name_.data(), size);
    if (row_depth_ != 0) {
      if (is_row) {
        give_up_ = true;
        return false;
      }
      reader_.element_open(name, name_end, depth_ + 1 - row_depth_);
      return false;
    }
    if (is_row) reader_.row_start(name, name_end);
    return is_row;
  }

  void start_tag_read(bool opens_row, bool empty) {
    if (empty) {
      if (opens_row) {
        reader_.row_end();
      } else if (row_depth_ != 0) {
        reader_.element_close(depth_ + 1 - row_depth_);
      }
      return;
    }
    ++depth_;
    if (opens_row) row_depth_ = depth_;
  }

  void end_tag() {
    if (depth_ == 0) return;
    if (row_depth_ != 0) {
      if (depth_ == row_depth_) {
        reader_.row_end();
        row_depth_ = 0;
      } else {
        reader_.element_close(depth_ - row_depth_);
      }
    }
    --depth_;
    if (depth_ < lowest_) lowest_ = depth_;
  }

  void character_data(std::uint8_t kind, const char* from, const char* to) {
    if (row_depth_ != 0) reader_.character_data(kind, from, to, depth_ - row_depth_);
  }

  const char* text_;
  const char* end_;
  std::string_view row_name_;
  RowReader& reader_;
  PollSchedule poll_;
  long depth_ = 0;      // open elements, as the parser counts them
  long row_depth_ = 0;  // the row element's depth while a row is open, else 0
  bool give_up_ = false;
  bool opens_row_ = false;  // the start tag being read opens a row
  // A part from a cut counts from kCutBase (more end tags than a text of
  // 4 GiB holds): it meets the top level and the depth limit never.
  static_assert(sizeof(long) >= 8, "depths from a cut need 64 bits");
  static constexpr long kCutBase = long{1} << 40;
  long base_ = 0;
  long lowest_ = 0;        // the lowest depth reached
  long deepest_open_ = 0;  // the deepest depth a start tag was read at
  scan::WindowBits window_bits_;
};

}  // namespace brindlex::columns
