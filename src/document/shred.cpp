#include "document/shred.h"

#include <cstring>
#include <new>

#include "scan/class_cursor.h"
#include "scan/markup_grammar.h"

namespace brindlex {
namespace {

// Markup-dense documents hold a record per 10 to 14 source bytes. Reserving
// for the denser end spares most documents any growth of the table, which
// below the mapping threshold means copying it (on a 1 MB catalogue, a fifth
// of the parse); reserved pages that are never written cost no memory.
constexpr std::size_t kSourceBytesPerRecord = 10;
// Most documents hold a record per 13 to 25 source bytes: a fresh table's
// pages are faulted in ahead of the parse up to the denser end of that.
constexpr std::size_t kLikelySourceBytesPerRecord = 13;

struct OpenElement {
  NodeIndex parent;
  NodeIndex last_child;
};

class Shredder {
 public:
  Shredder(const char* text, std::size_t length, const PollHook& poll)
      : text_(text), end_(text + length), poll_(poll, kShredPollBytes) {}

  NodeTable run() {
    std::size_t length = static_cast<std::size_t>(end_ - text_);
    table_.capacity = length / kSourceBytesPerRecord + 64;
    table_.nodes = static_cast<NodeRecord*>(raw_allocate_to_fill(
        table_.capacity * sizeof(NodeRecord), length / kLikelySourceBytesPerRecord * sizeof(NodeRecord)));
    table_.source = text_;
    std::memset(table_.nodes, 0, 2 * sizeof(NodeRecord));
    table_.count = 2;
    table_.contiguous_subtrees = true;
    stack_[0] = {1, 0};
    parse();
    raw_filled(table_.nodes, table_.capacity * sizeof(NodeRecord), table_.count * sizeof(NodeRecord));
    return std::move(table_);
  }

 private:
  // Appends a record of `kind` named [name, name_end) whose value is
  // [value, value_end) of the source (no value when `value` is null). Every
  // field is stored once, in place: clearing the record first would store
  // most of it twice.
  NodeIndex add_record(std::uint8_t kind, const char* name, const char* name_end, const char* value,
                       const char* value_end) {
    if (table_.count == table_.capacity) {
      std::size_t old_bytes = table_.capacity * sizeof(NodeRecord);
      table_.nodes = static_cast<NodeRecord*>(raw_reallocate(table_.nodes, old_bytes, old_bytes * 2));
      table_.capacity *= 2;
    }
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
    }
  }

  // What read_markup finds inside a start tag becomes records as it is read:
  // the element first, then its attributes, so that the subtree stays one
  // run of indices.
  struct StartTagRecords {
    Shredder& shredder;
    NodeIndex index = 0;
    NodeIndex last_attr = 0;

    void element(const char* name, const char* name_end) { index = shredder.add_element(name, name_end); }
    void attribute(const char* name, const char* name_end, const char* value, const char* value_end) {
      last_attr = shredder.add_attribute(index, last_attr, name, name_end, value, value_end);
    }
  };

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

  // A construct cut off by the end of the text ends the run with next at
  // the end: an open start tag keeps its element opened, a comment, section
  // or instruction keeps its content up to the end.
  void parse() {
    scan::ClassCursor cursor(text_, end_, window_bits_);
    // The next "<" is found by stepping from this one, not by searching from
    // where the construct ends, so that finding it does not wait for the
    // construct to be read; a "<" inside the construct (in a quoted value,
    // a comment, a section) is stepped over by a search after it.
    scan::ClassPositions<scan::kLessThan> less_than(cursor, text_);
    const char* pos = text_;
    while (pos < end_) {
      poll_.at(static_cast<std::size_t>(pos - text_));
      const char* lt = less_than.current();
      if (lt > pos) add_source_run(kText, pos, lt);
      if (lt == end_ || lt + 1 == end_) return;
      less_than.advance();
      StartTagRecords tag{*this};
      const scan::MarkupRead read = scan::read_markup(cursor, lt, tag);
      switch (read.kind) {
        case scan::Markup::kStartTag:
          if (!read.empty) open_element(tag.index);
          break;
        case scan::Markup::kEndTag:
          if (depth_ > 0) --depth_;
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
      pos = read.next;
      if (less_than.current() < pos) less_than.seek(pos);
    }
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
  OpenElement stack_[scan::kMaxOpenDepth + 1];
  scan::WindowBits window_bits_;
};

}  // namespace

NodeTable shred(const char* text, std::size_t length, const PollHook& poll) {
  // Checked before the end pointer is formed from a length that may be bogus.
  check_source_size(length);
  return Shredder(text, length, poll).run();
}

}  // namespace brindlex
