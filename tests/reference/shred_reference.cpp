// The shredding parser as it was before it stood on the block scanner
// (src/scan): byte loops over the text. Kept unchanged as the reference that
// the scanner-based parser must match record for record (tests/cpp and the
// fuzz_scan target); nothing outside the tests links it.
#include "shred_reference.h"

#include <cstring>
#include <new>

#include "document/char_class.h"
#include "document/find_byte.h"
#include "document/markup_scan.h"

namespace brindlex {
namespace {

constexpr int kMaxDepth = 255;

// Markup-dense documents hold a record per 10 to 14 source bytes. Reserving
// for the denser end spares most documents any growth of the table, which
// below the mapping threshold means copying it (on a 1 MB catalogue, a fifth
// of the parse); reserved pages that are never written cost no memory.
constexpr std::size_t kSourceBytesPerRecord = 10;

struct OpenElement {
  NodeIndex parent;
  NodeIndex last_child;
};

class Shredder {
 public:
  Shredder(const char* text, std::size_t length) : text_(text), end_(text + length) {}

  NodeTable run() {
    std::size_t length = static_cast<std::size_t>(end_ - text_);
    table_.capacity = length / kSourceBytesPerRecord + 64;
    table_.nodes = static_cast<NodeRecord*>(raw_allocate(table_.capacity * sizeof(NodeRecord)));
    table_.source = text_;
    std::memset(table_.nodes, 0, 2 * sizeof(NodeRecord));
    table_.count = 2;
    table_.contiguous_subtrees = true;
    stack_[0] = {1, 0};
    parse();
    return std::move(table_);
  }

 private:
  NodeIndex new_record(std::uint8_t kind) {
    if (table_.count == table_.capacity) {
      std::size_t old_bytes = table_.capacity * sizeof(NodeRecord);
      table_.nodes = static_cast<NodeRecord*>(raw_reallocate(table_.nodes, old_bytes, old_bytes * 2));
      table_.capacity *= 2;
    }
    NodeIndex index = static_cast<NodeIndex>(table_.count++);
    NodeRecord& r = table_.nodes[index];
    std::memset(&r, 0, sizeof r);
    r.kind = kind;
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

  void set_value_length(NodeIndex index, std::size_t length) {
    if (length >= kSaturatedLength) {
      table_.nodes[index].value_len = kSaturatedLength;
      table_.long_values.push_back({index, static_cast<std::uint32_t>(length)});
    } else {
      table_.nodes[index].value_len = static_cast<std::uint16_t>(length);
    }
  }

  // A record whose value is one run of the source and that has no name: a
  // text run (kText), or the content of a CDATA section (kCData) or of a
  // comment (kComment).
  void add_source_run(std::uint8_t kind, const char* from, const char* to) {
    NodeIndex n = new_record(kind);
    NodeRecord& r = table_.nodes[n];
    // Text is read in place, like names and attribute values: the source
    // outlives the table, so a copy would only cost memory and time.
    r.name_ptr = from;
    r.value_offset = static_cast<std::uint32_t>(from - text_);
    set_value_length(n, static_cast<std::size_t>(to - from));
    append_to_open_level(n);
  }

  const char* skip_spaces(const char* p) const { return brindlex::skip_spaces(p, end_); }
  const char* scan_name(const char* p) const { return brindlex::scan_name(p, end_); }

  // Position just past the first '>' at or after p, or the end.
  const char* past_gt(const char* p) const {
    const char* gt = find_byte(p, end_, '>');
    return gt < end_ ? gt + 1 : end_;
  }

  void open_element(NodeIndex element) {
    if (depth_ < kMaxDepth) {
      ++depth_;
      stack_[depth_] = {element, 0};
    }
  }

  void parse() {
    const char* pos = text_;
    while (pos < end_) {
      const char* lt = find_byte(pos, end_, '<');
      if (lt > pos) add_source_run(kText, pos, lt);
      if (lt == end_) return;
      const char* p = lt + 1;
      if (p == end_) return;
      const char c = *p;
      if (c == '/') {
        pos = past_gt(p);
        if (depth_ > 0) --depth_;
      } else if (c == '!') {
        pos = parse_declaration(p);
        if (pos == nullptr) return;
      } else if (c == '?') {
        pos = parse_instruction(lt, p);
        if (pos == nullptr) return;
      } else if (has_class(c, kNameStartBit)) {
        pos = parse_start_tag(p);
        if (pos == nullptr) return;
      } else {
        pos = past_gt(p);
      }
    }
  }

  // p is at the '!'. CDATA sections and comments become records; document
  // type declarations are skipped. Returns the new position, or nullptr to
  // finish.
  const char* parse_declaration(const char* p) {
    std::size_t left = static_cast<std::size_t>(end_ - p);
    // Both keep their content as it stands, empty or not; one left open at
    // the end of the text keeps everything up to there and ends the run.
    if (left >= 3 && p[1] == '-' && p[2] == '-') {
      const char* content = p + 3;
      const char* close = find_marker(content, end_, "-->");
      add_source_run(kComment, content, close);
      return close == end_ ? nullptr : close + 3;
    }
    if (left >= 8 && std::memcmp(p + 1, "[CDATA[", 7) == 0) {
      const char* content = p + 8;
      const char* close = find_marker(content, end_, "]]>");
      add_source_run(kCData, content, close);
      return close == end_ ? nullptr : close + 3;
    }
    if (opens_doctype(p, end_)) return past_doctype(p, end_);
    return past_gt(p);
  }

  // lt is at the '<' and p at the '?' of a processing instruction. Its target
  // is the record's name; its value is the rest up to "?>", after the blanks
  // that follow the target. One left open at the end of the text keeps what
  // is there and ends the run, like a CDATA section. The XML declaration
  // leaves no record. Returns the new position, or nullptr to finish.
  const char* parse_instruction(const char* lt, const char* p) {
    const char* target = p + 1;
    // Name bytes never include '?', so neither the target nor the blanks
    // after it run past the "?>".
    const char* target_end = scan_name(target);
    const char* close = find_marker(target, end_, "?>");
    if (!is_xml_declaration(lt, target, target_end)) {
      const char* data = skip_spaces(target_end);
      NodeIndex n = new_record(kProcessingInstruction);
      NodeRecord& r = table_.nodes[n];
      r.name_ptr = target;
      r.name_len = static_cast<std::uint32_t>(target_end - target);
      r.value_offset = static_cast<std::uint32_t>(data - text_);
      set_value_length(n, static_cast<std::size_t>(close - data));
      append_to_open_level(n);
    }
    return close == end_ ? nullptr : close + 2;
  }

  // "<?xml" as the very first markup of the text (after a byte order mark,
  // if any) opens the XML declaration, which is no processing instruction.
  bool is_xml_declaration(const char* lt, const char* target, const char* target_end) const {
    static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
    const bool at_start =
        lt == text_ || (lt - text_ == 3 && std::memcmp(text_, kByteOrderMark, 3) == 0);
    return at_start && target_end - target == 3 && std::memcmp(target, "xml", 3) == 0;
  }

  // p is at the first byte of the element name. Returns the position after
  // the tag, or nullptr when the text ended inside it.
  const char* parse_start_tag(const char* p) {
    const char* name_end = scan_name(p);
    NodeIndex element = new_record(kElement);
    table_.nodes[element].name_ptr = p;
    table_.nodes[element].name_len = static_cast<std::uint32_t>(name_end - p);
    append_to_open_level(element);
    if (depth_ == 0 && table_.root_index == 0) table_.root_index = element;

    const char* pos = skip_spaces(name_end);
    NodeIndex last_attr = 0;
    while (pos < end_) {
      const char a = *pos;
      if (a == '>' || a == '/' || !has_class(a, kNameStartBit)) break;
      const char* attr_name = pos;
      const char* attr_name_end = scan_name(pos);
      pos = skip_spaces(attr_name_end);
      const char* value = nullptr;
      std::size_t value_length = 0;
      if (pos < end_ && *pos == '=') {
        pos = skip_spaces(pos + 1);
        if (pos < end_ && (*pos == '"' || *pos == '\'')) {
          value = pos + 1;
          const char* close = find_byte(value, end_, *pos);
          value_length = static_cast<std::size_t>(close - value);
          pos = close < end_ ? close + 1 : end_;
        }
      }
      NodeIndex attr = new_record(kAttribute);
      NodeRecord& r = table_.nodes[attr];
      r.name_ptr = attr_name;
      r.name_len = static_cast<std::uint32_t>(attr_name_end - attr_name);
      if (value != nullptr) {
        r.value_offset = static_cast<std::uint32_t>(value - text_);
        set_value_length(attr, value_length);
      }
      if (last_attr == 0) {
        table_.nodes[element].first_attr = attr;
      } else {
        table_.nodes[last_attr].next_sibling = attr;
      }
      last_attr = attr;
      pos = skip_spaces(pos);
    }

    if (pos == end_) {
      open_element(element);
      return nullptr;
    }
    if (*pos == '/') {
      ++pos;
      if (pos < end_ && *pos == '>') ++pos;
      return pos;
    }
    if (*pos == '>') {
      open_element(element);
      return pos + 1;
    }
    open_element(element);
    return pos;
  }

  const char* text_;
  const char* end_;
  NodeTable table_;
  long depth_ = 0;
  OpenElement stack_[kMaxDepth + 1];
};

}  // namespace

NodeTable shred_reference(const char* text, std::size_t length) {
  // Checked before the end pointer is formed from a length that may be bogus.
  check_source_size(length);
  return Shredder(text, length).run();
}

}  // namespace brindlex
