// The shredding parser's loop, for the one-pass parse (shred.cpp) and for
// the two halves of a parse on two threads (src/split_parse): one pass over
// [from, stop) of a text, appending to a table of its own.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "document/node_table.h"
#include "document/shred.h"
#include "poll/poll_hook.h"
#include "scan/markup_walk.h"

namespace brindlex {

// Markup-dense documents hold a record per 10 to 14 source bytes. Reserving
// for the denser end spares most documents any growth of the table, which
// below the mapping threshold means copying it (on a 1 MB catalogue, a fifth
// of the parse); reserved pages that are never written cost no memory.
constexpr std::size_t kSourceBytesPerRecord = 10;
// Most documents hold a record per 13 to 25 source bytes: a fresh table's
// pages are faulted in ahead of the parse up to the denser end of that.
constexpr std::size_t kLikelySourceBytesPerRecord = 13;

// The record array a parse of `length` bytes starts with.
inline std::uint64_t initial_capacity(std::size_t length) { return length / kSourceBytesPerRecord + 64; }

struct OpenElement {
  NodeIndex parent;
  NodeIndex last_child;
};

// The records a part parsed from the middle of a text left at its top level
// between two end tags that close elements opened before it (or the start
// or end of the part): they are children of one element above the part.
struct TopLevelRun {
  NodeIndex first = 0;          // 0 when the run holds no record
  NodeIndex last = 0;
  NodeIndex first_element = 0;  // the run's first element, 0 when none
};

// kFromTheMiddle: the part starts at an unknown depth. Its top level is then
// not the document's: the run of records there is cut at every end tag that
// closes an element opened before the part (kept in `top_level_runs`), and
// the deepest level it opens is kept, for the caller to check against the
// depth limit once the depth where the part starts is known.
template <bool kFromTheMiddle>
class Shredder {
 public:
  Shredder(const char* text, std::size_t length, std::size_t table_bytes_of, const PollHook& poll)
      : text_(text), end_(text + length), poll_(poll, kShredPollBytes) {
    table_.capacity = initial_capacity(table_bytes_of);
    table_.nodes = static_cast<NodeRecord*>(
        raw_allocate_to_fill(table_.capacity * sizeof(NodeRecord),
                             table_bytes_of / kLikelySourceBytesPerRecord * sizeof(NodeRecord)));
    table_.source = text_;
    std::memset(table_.nodes, 0, 2 * sizeof(NodeRecord));
    table_.count = 2;
    table_.contiguous_subtrees = true;
    stack_[0] = {1, 0};
  }

  // Ends the filling of the table and hands it over.
  NodeTable finish() {
    raw_filled(table_.nodes, table_.capacity * sizeof(NodeRecord), table_.count * sizeof(NodeRecord));
    if (kFromTheMiddle) end_top_level_run();
    return std::move(table_);
  }

  // Parses from `from` (outside any construct) until reading reaches or
  // passes `stop` or the end of the text; returns where it stopped (the end
  // when it got there). A construct cut off by the end of the text ends the
  // run with next at the end: an open start tag keeps its element opened, a
  // comment, section or instruction keeps its content up to the end.
  const char* parse(const char* from, const char* stop) {
    return scan::walk_markup_until(text_, from, stop, end_, window_bits_, *this);
  }

  // What scan::walk_markup_until reports becomes records as it is read: a
  // start tag's element first, then its attributes, so that the subtree
  // stays one run of indices.
  void at(std::size_t offset) { poll_.at(offset); }
  void text(const char* from, const char* to) { add_source_run(kText, from, to); }
  void element(const char* name, const char* name_end) {
    tag_index_ = add_element(name, name_end);
    last_attr_ = 0;
  }
  void attribute(const char* name, const char* name_end, const char* value, const char* value_end) {
    last_attr_ = add_attribute(tag_index_, last_attr_, name, name_end, value, value_end);
  }
  bool markup(const char* lt, const scan::MarkupRead& read) {
    switch (read.kind) {
      case scan::Markup::kStartTag:
        if (!read.empty) open_element(tag_index_);
        break;
      case scan::Markup::kEndTag:
        close_element();
        break;
      case scan::Markup::kComment:
        add_source_run(kComment, read.content, read.content_end);
        break;
      case scan::Markup::kCData:
        add_source_run(kCData, read.content, read.content_end);
        break;
      case scan::Markup::kInstruction:
        if (!is_xml_declaration(lt, read.name, read.name_end)) add_instruction(read);
        break;
      case scan::Markup::kDoctype:
      case scan::Markup::kOther:
        break;
    }
    return true;
  }

  NodeTable& table() { return table_; }
  long depth() const { return depth_; }
  const OpenElement* open_elements() const { return stack_; }
  // Grows the record array to hold `count` records, doubling as appending
  // one at a time would.
  void reserve_records(std::uint64_t count) {
    while (table_.capacity < count) grow();
  }

  // kFromTheMiddle only: the top-level runs, in order, and the deepest level
  // the part opened (relative to where it started).
  const std::vector<TopLevelRun>& top_level_runs() const { return top_level_runs_; }
  long deepest() const { return deepest_; }

 private:
  void grow() {
    std::size_t old_bytes = table_.capacity * sizeof(NodeRecord);
    table_.nodes = static_cast<NodeRecord*>(raw_reallocate(table_.nodes, old_bytes, old_bytes * 2));
    table_.capacity *= 2;
  }

  // Appends a record of `kind` named [name, name_end) whose value is
  // [value, value_end) of the source (no value when `value` is null). Every
  // field is stored once, in place: clearing the record first would store
  // most of it twice.
  NodeIndex add_record(std::uint8_t kind, const char* name, const char* name_end, const char* value,
                       const char* value_end) {
    if (table_.count == table_.capacity) grow();
    const NodeIndex index = static_cast<NodeIndex>(table_.count++);
    const std::size_t length = value ? static_cast<std::size_t>(value_end - value) : 0;
    NodeRecord& r = table_.nodes[index];
    r.name_ptr = name;
    r.name_len = static_cast<std::uint32_t>(name_end - name);
    r.first_child = 0;
    r.next_sibling = 0;
    r.first_attr = 0;
    r.value_offset = value ? static_cast<std::uint32_t>(value - text_) : 0;
    r.value_len = length >= kSaturatedLength ? kSaturatedLength : static_cast<std::uint16_t>(length);
    r.kind = kind;
    r.flags = 0;
    if (length >= kSaturatedLength) table_.long_values.push_back({index, static_cast<std::uint32_t>(length)});
    return index;
  }

  void append_to_open_level(NodeIndex n) {
    OpenElement& e = stack_[depth_];
    if (e.last_child != 0) {
      table_.nodes[e.last_child].next_sibling = n;
    } else {
      table_.nodes[e.parent].first_child = n;
    }
    e.last_child = n;
  }

  // A record whose value is one run of the source and that has no name: a
  // text run (kText), or the content of a CDATA section (kCData) or of a
  // comment (kComment). Text is read in place, like names and attribute
  // values: the source outlives the table, so a copy would only cost memory
  // and time. The name pointer marks where the run lies.
  void add_source_run(std::uint8_t kind, const char* from, const char* to) {
    append_to_open_level(add_record(kind, from, from, from, to));
  }

  void open_element(NodeIndex element) {
    if (depth_ < scan::kMaxOpenDepth) {
      ++depth_;
      stack_[depth_] = {element, 0};
      if (kFromTheMiddle && depth_ > deepest_) deepest_ = depth_;
    }
  }

  void close_element() {
    if (depth_ > 0) {
      --depth_;
    } else if (kFromTheMiddle) {
      end_top_level_run();
    }
  }

  // The top level's run so far, kept; the next one starts empty. The
  // document record stands in for the element above the part, and the
  // table's root for the run's first element.
  void end_top_level_run() {
    top_level_runs_.push_back({table_.nodes[1].first_child, stack_[0].last_child, table_.root_index});
    table_.nodes[1].first_child = 0;
    stack_[0].last_child = 0;
    table_.root_index = 0;
  }

  NodeIndex add_element(const char* name, const char* name_end) {
    NodeIndex element = add_record(kElement, name, name_end, nullptr, nullptr);
    append_to_open_level(element);
    if (depth_ == 0 && table_.root_index == 0) table_.root_index = element;
    return element;
  }

  NodeIndex add_attribute(NodeIndex element, NodeIndex last_attr, const char* name, const char* name_end,
                          const char* value, const char* value_end) {
    NodeIndex attr = add_record(kAttribute, name, name_end, value, value_end);
    if (last_attr == 0) {
      table_.nodes[element].first_attr = attr;
    } else {
      table_.nodes[last_attr].next_sibling = attr;
    }
    return attr;
  }

  // A processing instruction's target is the record's name, its data the
  // value.
  void add_instruction(const scan::MarkupRead& read) {
    append_to_open_level(
        add_record(kProcessingInstruction, read.name, read.name_end, read.content, read.content_end));
  }

  // "<?xml" as the very first markup of the text (after a byte order mark,
  // if any) opens the XML declaration, which is no processing instruction.
  bool is_xml_declaration(const char* lt, const char* target, const char* target_end) const {
    static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
    const bool at_start =
        lt == text_ || (lt - text_ == 3 && std::memcmp(text_, kByteOrderMark, 3) == 0);
    return at_start && target_end - target == 3 && std::memcmp(target, "xml", 3) == 0;
  }

  const char* text_;
  const char* end_;
  PollSchedule poll_;
  NodeTable table_;
  long depth_ = 0;
  long deepest_ = 0;
  NodeIndex tag_index_ = 0;  // the element of the start tag being read
  NodeIndex last_attr_ = 0;
  std::vector<TopLevelRun> top_level_runs_;
  OpenElement stack_[scan::kMaxOpenDepth + 1];
  scan::WindowBits window_bits_;
};

}  // namespace brindlex
