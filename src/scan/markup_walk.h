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

// A construct cut off by the end of the text ends the walk with next at the
// end. Returns false when the walker stopped it.
template <class Walker>
BRINDLEX_SCAN_INLINE bool walk_markup(const char* text, const char* end, WindowBits& bits,
                                      Walker& walker) {
  ClassCursor cursor(text, end, bits);
  // The next "<" is found by stepping from this one, not by searching from
  // where the construct ends, so that finding it does not wait for the
  // construct to be read; a "<" inside the construct (in a quoted value, a
  // comment, a section) is stepped over by a search after it.
  ClassPositions<kLessThan> less_than(cursor, text);
  const char* pos = text;
  while (pos < end) {
    walker.at(static_cast<std::size_t>(pos - text));
    const char* lt = less_than.current();
    if (lt > pos) walker.text(pos, lt);
    if (lt == end || lt + 1 == end) return true;
    less_than.advance();
    const MarkupRead read = read_markup(cursor, lt, walker);
    if (!walker.markup(lt, read)) return false;
    pos = read.next;
    if (less_than.current() < pos) less_than.seek(pos);
  }
  return true;
}

}  // namespace brindlex::scan
