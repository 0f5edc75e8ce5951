#include "document/shred.h"

#include "document/shredder.h"

namespace brindlex {

NodeTable shred(const char* text, std::size_t length, const PollHook& poll) {
  // Checked before the end pointer is formed from a length that may be bogus.
  check_source_size(length);
  Shredder<false> shredder(text, length, length, poll);
  shredder.parse(text, text + length);
  return shredder.finish();
}

}  // namespace brindlex
