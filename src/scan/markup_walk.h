// The parser's pass over a text, construct by construct, in one place for
// the shredding parser and the direct row scan: text runs between markup,
// then each construct as read_markup reads it. `Walker` hears:
//   void at(std::size_t offset);        // progress, for polling
//   void text(const char* from, const char* to);
//   void element(...), void attribute(...)  // a start tag (read_start_tag)
//   bool markup(const char* lt, const MarkupRead& read);  // false stops
#pragma once

#include "scan/class_cursor.h"
#include "scan/markup_grammar.h"

namespace brindlex::scan {

// Walks [from, stop) of the text [text, end), `from` outside any construct,
// and returns where reading stopped: the "<" at or past `stop` that begins
// the next construct, `end` when the text ended, or null when the walker
// stopped it. A construct cut off by the end of the text ends the walk with
// next at the end.
template <class Walker>
BRINDLEX_SCAN_INLINE const char* walk_markup_until(const char* text, const char* from, const char* stop,
                                                   const char* end, WindowBits& bits, Walker& walker) {
  ClassCursor cursor(text, end, bits);
  // The next "<" is found by stepping from this one, not by searching from
  // where the construct ends, so that finding it does not wait for the
  // construct to be read; a "<" inside the construct (in a quoted value, a
  // comment, a section) is stepped over by a search after it.
  ClassPositions<kLessThan> less_than(cursor, from);
  const char* pos = from;
  while (pos < stop) {
    walker.at(static_cast<std::size_t>(pos - text));
    const char* lt = less_than.current();
    if (lt > pos) walker.text(pos, lt);
    if (lt >= stop) return lt;
    if (lt + 1 == end) return end;
    less_than.advance();
    const MarkupRead read = read_markup(cursor, lt, walker);
    if (!walker.markup(lt, read)) return nullptr;
    pos = read.next;
    if (less_than.current() < pos) less_than.seek(pos);
  }
  return pos;
}

// The whole text; false when the walker stopped the walk.
template <class Walker>
BRINDLEX_SCAN_INLINE bool walk_markup(const char* text, const char* end, WindowBits& bits, Walker& walker) {
  return walk_markup_until(text, text, end, end, bits, walker) != nullptr;
}

}  // namespace brindlex::scan
