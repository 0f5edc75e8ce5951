// The markup grammar, in one place for the shredding parser and the record
// scanner: what a start tag, an end tag, a comment, a CDATA section, a
// processing instruction and a document type declaration are, and where
// each ends. It reads any byte string; malformed markup is absorbed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "document/char_class.h"
#include "document/find_byte.h"
#include "document/markup_scan.h"
#include "scan/class_cursor.h"

namespace brindlex::scan {

// The open-element stack's depth: start tags deeper than this open nothing.
constexpr long kMaxOpenDepth = 255;

enum class Markup : unsigned char {
  kStartTag,
  kEndTag,
  kComment,
  kCData,
  kInstruction,
  kDoctype,
  kOther,  // "<" followed by none of the above, up to the next ">"
};

// One construct that starts at a "<".
struct MarkupRead {
  Markup kind;
  // The text ended before the construct did (next is then the end): an
  // unterminated end tag, comment, section, instruction or declaration, or a
  // start tag whose attribute list runs to the end.
  bool cut = false;
  // A start tag ended by "/": the element is empty.
  bool empty = false;
  // Start tag: the element's name. Instruction: its target.
  const char* name = nullptr;
  const char* name_end = nullptr;
  // Comment and CDATA section: the content. Instruction: the data, after
  // the blanks that follow the target. Up to the end of the text if cut.
  const char* content = nullptr;
  const char* content_end = nullptr;
  // Start tag: the byte that ended the attribute list ('>', '/' or any
  // byte that cannot start an attribute), or the end of the text.
  const char* tag_end = nullptr;
  // Where reading resumes.
  const char* next = nullptr;
};

// The first `marker` (whose last byte is '>') at or after `from`, or end.
template <std::size_t kSize>
BRINDLEX_SCAN_INLINE const char* find_closer(ClassCursor& cursor, const char* from,
                                             const char (&marker)[kSize]) {
  constexpr std::size_t kLead = kSize - 2;  // bytes before the '>'
  const char* end = cursor.end();
  if (static_cast<std::size_t>(end - from) <= kLead) return end;
  for (const char* gt = cursor.next<kGreaterThan>(from + kLead); gt != end;
       gt = cursor.next<kGreaterThan>(gt + 1)) {
    if (std::memcmp(gt - kLead, marker, kLead) == 0) return gt - kLead;
  }
  return end;
}

namespace detail {

// The first byte at or after `p` that is not a blank. Most calls meet no
// blank or one, so those cases are tried byte by byte first: a predicted
// branch lets the processor run ahead, where a search of the masks would
// make it wait for the position.
// `search` is the cursor or a start tag's TagSearch.
template <class Search>
BRINDLEX_SCAN_INLINE const char* skip_blanks(Search& search, const char* p) {
  const char* end = search.end();
  if (p >= end) return end;
  // Bytes above the space are never blanks.
  if (static_cast<unsigned char>(*p) > ' ') return p;
  if (end - p > 1 && static_cast<unsigned char>(p[1]) > ' ' && has_class(*p, kSpaceBit)) return p + 1;
  return search.template next_not<kSpaceByte>(p);
}

// Bit i of the result: byte i of the block is no name byte, and byte i - 1
// is one (the end of a run of name bytes).
BRINDLEX_SCAN_INLINE std::uint64_t name_run_ends(std::uint64_t names) { return ~names & (names << 1); }

// The searches of one start tag: in the block held in registers
// (BlockView) first, through the cursor when the hit lies past that block,
// the view then moving to the block of the hit. Either way the result is
// the cursor's own: the view holds the cursor's masks, the zero bytes after
// the end of the text included.
class TagSearch {
 public:
  BRINDLEX_SCAN_INLINE TagSearch(ClassCursor& cursor, const char* p)
      : cursor_(cursor), view_(cursor.view_of(p)) {}

  const char* end() const { return cursor_.end(); }

  template <ByteClass kClass>
  BRINDLEX_SCAN_INLINE const char* next(const char* p) {
    return search<kClass, false>(p);
  }
  template <ByteClass kClass>
  BRINDLEX_SCAN_INLINE const char* next_not(const char* p) {
    return search<kClass, true>(p);
  }

  // One past the name at `name`, the first byte at or after `blanks_from`
  // that is not a blank (a name byte). Where the view holds the end of the
  // first run of name bytes after `blanks_from`, that is it: the bytes
  // before `name` are blanks, so no run ends between. The end is then found
  // from `blanks_from`, which the processor knows before it knows `name`,
  // so the two searches overlap instead of following one another.
  BRINDLEX_SCAN_INLINE const char* name_after_blanks(const char* blanks_from, const char* name) {
    const std::size_t offset = static_cast<std::size_t>(blanks_from - view_.start);
    if (offset < kBlockBytes) {
      const std::uint64_t after = name_run_ends(view_.name) & (~std::uint64_t{0} << offset << 1);
      if (after != 0) return view_.start + __builtin_ctzll(after);
    }
    return next_not<kNameByte>(name);
  }

  // Reads the attributes of the shape name="value" (any blanks before each)
  // that follow `blanks_from` one after the other, while each lies in the
  // view from its blanks to its closing quote, and hands them to `tag`;
  // returns where the blanks after the last one begin (`blanks_from` when it
  // read none). The caller reads on the general way, which gives the same
  // result for every attribute this reads. The view's masks alone give each
  // attribute, every search from `blanks_from` (the byte after the last
  // closing quote), so that they overlap and the value's end does not wait
  // for the name's: the bytes from `blanks_from` to the name are blanks and
  // the name's bytes are name bytes, so the first double quote after
  // `blanks_from` is the one after "=", when the byte after the name's end
  // is one.
  template <class TagSink>
  BRINDLEX_SCAN_INLINE const char* quoted_attributes(const char* blanks_from, TagSink& tag) {
    bool moved = false;
    for (;;) {
      // The view as locals, the ends of its runs of name bytes found once.
      const char* start = view_.start;
      const std::uint64_t not_blanks = ~view_.space;
      const std::uint64_t run_ends = name_run_ends(view_.name);
      const std::uint64_t double_quotes = view_.double_quote;
      for (;;) {
        const std::size_t offset = static_cast<std::size_t>(blanks_from - start);
        if (offset >= kBlockBytes) break;
        const std::uint64_t from = ~std::uint64_t{0} << offset;
        const std::uint64_t not_blank = not_blanks & from;
        if (not_blank == 0) break;
        // The zero bytes past the end of the text are not blanks: a name
        // there is the end, which the general way reads as a cut tag.
        const char* name = start + __builtin_ctzll(not_blank);
        if (name >= cursor_.end() || !has_class(*name, kNameStartBit)) return blanks_from;
        const std::uint64_t name_ends = run_ends & (from << 1);
        std::uint64_t quotes = double_quotes & from;
        const std::uint64_t opening = quotes & (~quotes + 1);
        quotes ^= opening;
        if (name_ends == 0 || quotes == 0) break;
        // The opening quote is a byte of the text, so the byte before it is.
        const char* name_end = start + __builtin_ctzll(name_ends);
        if (start + __builtin_ctzll(opening) != name_end + 1 || *name_end != '=') return blanks_from;
        const char* value_end = start + __builtin_ctzll(quotes);
        tag.attribute(name, name_end, name_end + 2, value_end);
        blanks_from = value_end + 1;
        moved = false;
      }
      // About one attribute in three of an indented list crosses a block:
      // the view then moves to start at its blanks, when the window holds
      // the two blocks it joins, and the attribute is tried once more.
      if (moved || !cursor_.view_from(blanks_from, view_)) return blanks_from;
      moved = true;
    }
  }

 private:
  template <ByteClass kClass>
  BRINDLEX_SCAN_INLINE std::uint64_t mask() const {
    static_assert(kClass == kNameByte || kClass == kSpaceByte || kClass == kDoubleQuote ||
                      kClass == kSingleQuote,
                  "a start tag searches names, blanks and quotes only");
    if constexpr (kClass == kNameByte) return view_.name;
    if constexpr (kClass == kSpaceByte) return view_.space;
    if constexpr (kClass == kDoubleQuote) return view_.double_quote;
    return view_.single_quote;
  }

  template <ByteClass kClass, bool kInverted>
  BRINDLEX_SCAN_INLINE const char* search(const char* p) {
    // A position before the view wraps to a large offset, as past it.
    const std::size_t offset = static_cast<std::size_t>(p - view_.start);
    if (offset < kBlockBytes) {
      std::uint64_t bits = kInverted ? ~mask<kClass>() : mask<kClass>();
      bits &= ~std::uint64_t{0} << offset;
      if (bits != 0) return view_.start + __builtin_ctzll(bits);
    }
    const char* hit = kInverted ? cursor_.next_not<kClass>(p) : cursor_.next<kClass>(p);
    if (hit != cursor_.end()) view_ = cursor_.view_of(hit);
    return hit;
  }

  ClassCursor& cursor_;
  BlockView view_;
};

// A construct of `kind` that runs to the first '>' at or after `p`; cut
// when there is none. Every reader returns its MarkupRead by value and takes
// no address of it, so that it stays in registers.
BRINDLEX_SCAN_INLINE MarkupRead up_to_gt(ClassCursor& cursor, const char* p, Markup kind) {
  MarkupRead read;
  read.kind = kind;
  const char* gt = cursor.next<kGreaterThan>(p);
  read.cut = gt == cursor.end();
  read.next = read.cut ? gt : gt + 1;
  return read;
}

// `p` is at the '/'. The '>' is usually a few bytes on: the 16-byte probe
// of find_byte reads the text at once, in fewer instructions than a search
// of the masks.
BRINDLEX_SCAN_INLINE MarkupRead read_end_tag(ClassCursor& cursor, const char* p) {
  MarkupRead read;
  read.kind = Markup::kEndTag;
  const char* gt = find_byte(p, cursor.end(), '>');
  read.cut = gt == cursor.end();
  read.next = read.cut ? gt : gt + 1;
  return read;
}

// `p` is at the '!'.
BRINDLEX_SCAN_INLINE MarkupRead read_declaration(ClassCursor& cursor, const char* p) {
  MarkupRead read;
  const char* end = cursor.end();
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (left >= 3 && p[1] == '-' && p[2] == '-') {
    read.kind = Markup::kComment;
    read.content = p + 3;
    read.content_end = find_closer(cursor, read.content, "-->");
  } else if (left >= 8 && std::memcmp(p + 1, "[CDATA[", 7) == 0) {
    read.kind = Markup::kCData;
    read.content = p + 8;
    read.content_end = find_closer(cursor, read.content, "]]>");
  } else if (opens_doctype(p, end)) {
    // Rare enough for the byte loop that counts the brackets.
    read.kind = Markup::kDoctype;
    read.next = past_doctype(p, end);
    read.cut = read.next == nullptr;
    if (read.cut) read.next = end;
    return read;
  } else {
    return up_to_gt(cursor, p, Markup::kOther);
  }
  read.cut = read.content_end == end;
  read.next = read.cut ? end : read.content_end + 3;
  return read;
}

// `p` is at the '?'. Name bytes never include '?', and blanks are not '?',
// so the "?>" lies at or after the data.
BRINDLEX_SCAN_INLINE MarkupRead read_instruction(ClassCursor& cursor, const char* p) {
  MarkupRead read;
  read.kind = Markup::kInstruction;
  read.name = p + 1;
  read.name_end = cursor.next_not<kNameByte>(read.name);
  read.content = skip_blanks(cursor, read.name_end);
  read.content_end = find_closer(cursor, read.content, "?>");
  read.cut = read.content_end == cursor.end();
  read.next = read.cut ? read.content_end : read.content_end + 2;
  return read;
}

// `p` is at the first byte of the name. The tag goes to `tag`, in order:
// tag.element(name, name_end) once, then tag.attribute(name, name_end,
// value, value_end) for each attribute, value nullptr when it has none (no
// "=", or an unquoted value, which ends the list); an unterminated value
// runs to the end.
template <class TagSink>
BRINDLEX_SCAN_INLINE MarkupRead read_start_tag(ClassCursor& cursor, const char* p, TagSink& tag) {
  MarkupRead read;
  const char* end = cursor.end();
  TagSearch search(cursor, p);
  read.kind = Markup::kStartTag;
  read.name = p;
  read.name_end = search.next_not<kNameByte>(p);
  tag.element(read.name, read.name_end);
  const char* blanks_from = read.name_end;
  const char* pos;
  for (;;) {
    blanks_from = search.quoted_attributes(blanks_from, tag);
    pos = skip_blanks(search, blanks_from);
    if (pos >= end) break;
    const char a = *pos;
    if (a == '>' || a == '/' || !has_class(a, kNameStartBit)) break;
    const char* attr_name = pos;
    const char* attr_name_end = search.name_after_blanks(blanks_from, pos);
    pos = skip_blanks(search, attr_name_end);
    const char* value = nullptr;
    const char* value_end = nullptr;
    if (pos < end && *pos == '=') {
      pos = skip_blanks(search, pos + 1);
      if (pos < end && (*pos == '"' || *pos == '\'')) {
        value = pos + 1;
        value_end = *pos == '"' ? search.next<kDoubleQuote>(value) : search.next<kSingleQuote>(value);
        pos = value_end < end ? value_end + 1 : end;
      }
    }
    tag.attribute(attr_name, attr_name_end, value, value_end);
    blanks_from = pos;
  }
  read.tag_end = pos;
  if (pos == end) {
    read.cut = true;
    read.next = end;
  } else if (*pos == '/') {
    read.empty = true;
    ++pos;
    if (pos < end && *pos == '>') ++pos;
    read.next = pos;
  } else {
    read.next = *pos == '>' ? pos + 1 : pos;
  }
  return read;
}

}  // namespace detail

// Reads the construct whose '<' is at `lt`; the byte after it must exist.
// A start tag's element and attributes go to `tag` (see read_start_tag).
template <class TagSink>
BRINDLEX_SCAN_INLINE MarkupRead read_markup(ClassCursor& cursor, const char* lt, TagSink& tag) {
  const char* p = lt + 1;
  const char c = *p;
  if (has_class(c, kNameStartBit)) return detail::read_start_tag(cursor, p, tag);
  if (c == '/') return detail::read_end_tag(cursor, p);
  if (c == '!') return detail::read_declaration(cursor, p);
  if (c == '?') return detail::read_instruction(cursor, p);
  return detail::up_to_gt(cursor, p, Markup::kOther);
}

}  // namespace brindlex::scan
