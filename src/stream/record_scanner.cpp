/*
 * Goes from one "<" to the next, steps over each construct whole, and reports a record to the sink
 * once its end is found. An incomplete construct yields a null pointer; the run then stops at its
 * "<", and the next call resumes there with more text. ScanState carries the depth and the open
 * record from call to call. It may change only when a construct is known to be complete, or a
 * rescan would count the same tag twice.
 */
#include "stream/record_scanner.h"

#include <cstring>

#include "document/char_class.h"
#include "document/find_byte.h"
#include "document/markup_scan.h"

namespace brindlex::stream {
namespace {

// The parser's depth limit: deeper start tags open nothing.
constexpr long kMaxDepth = 255;

// Lives for one scan_records call and holds references to the caller's name, state and sink.
class Scanner {
 public:
  Scanner(const char* buffer, std::size_t size, bool at_end, const std::string& name,
          ScanState& state, RecordSink& sink)
      : begin_(buffer), end_(buffer + size), at_end_(at_end), name_(name), state_(state),
        sink_(sink) {}

  std::size_t run(std::size_t from) {
    const char* pos = begin_ + from;
    while (pos < end_) {
      const char* lt = find_byte(pos, end_, '<');
      if (lt == end_) return size();
      const char* next = construct(lt);
      if (next == nullptr) return static_cast<std::size_t>(lt - begin_);
      pos = next;
    }
    return size();
  }

 private:
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

  // The position after the construct at `lt`, or nullptr when it is not
  // complete in the buffer.
  const char* construct(const char* lt) {
    const char* p = lt + 1;
    if (p == end_) return nullptr;
    const char c = *p;
    if (c == '/') {
      const char* after = past_gt(p);
      if (after == nullptr) return nullptr;
      close_element(after);
      return after;
    }
    if (c == '!') return past_declaration(p);
    if (c == '?') {
      const char* close = find_marker(p + 1, end_, "?>");
      return close == end_ ? nullptr : close + 2;
    }
    if (has_class(c, kNameStartBit)) return past_start_tag(lt, p);
    return past_gt(p);
  }

  const char* past_gt(const char* p) const {
    const char* gt = find_byte(p, end_, '>');
    return gt < end_ ? gt + 1 : nullptr;
  }

  const char* past_declaration(const char* p) const {
    const std::size_t left = static_cast<std::size_t>(end_ - p);
    // Too few bytes yet to tell a comment, a CDATA section or a DOCTYPE.
    if (left < 8 && !at_end_) return nullptr;
    // p is at the "!", so p + 3 is past both opening dashes, and the dashes of "<!-->" can't also
    // close the comment.
    if (left >= 3 && p[1] == '-' && p[2] == '-') {
      const char* close = find_marker(p + 3, end_, "-->");
      return close == end_ ? nullptr : close + 3;
    }
    // At the end of the text fewer than 8 bytes can get this far; they fail this test and go on to
    // the checks below.
    if (left >= 8 && std::memcmp(p + 1, "[CDATA[", 7) == 0) {
      const char* close = find_marker(p + 8, end_, "]]>");
      return close == end_ ? nullptr : close + 3;
    }
    if (opens_doctype(p, end_)) return past_doctype(p, end_);
    return past_gt(p);
  }

  const char* skip_spaces(const char* p) const { return brindlex::skip_spaces(p, end_); }
  const char* scan_name(const char* p) const { return brindlex::scan_name(p, end_); }

  // p is at the first byte of the name. Mirrors the parser's reading of
  // attributes, so that the tag ends where the parser ends it.
  const char* past_start_tag(const char* lt, const char* p) {
    const char* name_end = scan_name(p);
    // The name may go on in the next piece: "<item" could still become "<items".
    if (name_end == end_) return nullptr;
    const bool is_record = !state_.in_record &&
                           static_cast<std::size_t>(name_end - p) == name_.size() &&
                           std::memcmp(p, name_.data(), name_.size()) == 0;
    const char* pos = skip_spaces(name_end);
    while (pos < end_) {
      const char a = *pos;
      if (a == '>' || a == '/' || !has_class(a, kNameStartBit)) break;
      pos = skip_spaces(scan_name(pos));
      // Only a quoted value is stepped over. For a=b the loop goes round again and reads b as
      // another name.
      if (pos < end_ && *pos == '=') {
        pos = skip_spaces(pos + 1);
        if (pos < end_ && (*pos == '"' || *pos == '\'')) {
          const char* close = find_byte(pos + 1, end_, *pos);
          if (close == end_) return nullptr;
          pos = close + 1;
        }
      }
      pos = skip_spaces(pos);
    }
    if (pos == end_) return nullptr;
    // Whether "/" ends the tag shows only with the byte after it.
    if (*pos == '/' && pos + 1 == end_ && !at_end_) return nullptr;
    // The tag is complete: from here on nothing returns early.
    if (is_record) {
      state_.in_record = true;
      // Taken before the depth is raised below. A record opened at depth 1 has its content at
      // depth 2, and its end tag brings the depth back to 1, which close_element compares with
      // this value.
      state_.record_depth = state_.depth;
      state_.record_start = static_cast<std::size_t>(lt - begin_);
    }
    if (*pos == '/') {
      ++pos;
      // A "/" ends the tag even without ">": in "<a/b>" scanning goes on at the "b". The depth
      // stays as it was, since the element has no content.
      if (pos < end_ && *pos == '>') ++pos;
      if (is_record) end_record(pos);
      return pos;
    }
    if (state_.depth == 0) state_.top_name.assign(p, name_end);
    if (state_.depth < kMaxDepth) ++state_.depth;
    // The tag can also end at a byte that starts no name, such as the "5" in a=5. That byte is
    // left for the next search.
    return *pos == '>' ? pos + 1 : pos;
  }

  void close_element(const char* after) {
    // End tag names are not compared, and a stray end tag at depth 0 leaves the depth at 0.
    if (state_.depth > 0) --state_.depth;
    // A record opened at depth 255 doesn't raise the depth, so its end tag leaves 254 against a
    // record_depth of 255. A test for equality would miss that end.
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
  return Scanner(buffer, size, at_end, name, state, sink).run(from);
}

}  // namespace brindlex::stream
