// The shredding parser: one forward pass from XML bytes to a NodeTable.
// It accepts any byte string; malformed markup is absorbed, never reported.
#pragma once

#include <cstddef>

#include "document/node_table.h"
#include "poll/poll_hook.h"

namespace brindlex {

// The text must stay unchanged and in place for the life of the returned
// table: names, attribute values and `source` point into it. Throws
// std::bad_alloc when memory runs out and SourceTooLarge for texts beyond the
// 32-bit offset range; nothing is leaked either way. `poll`, when set, is
// called after every kShredPollBytes of input; what it throws ends the parse
// the same way.
NodeTable shred(const char* text, std::size_t length, const PollHook& poll = PollHook());

// About a tenth of a millisecond of parsing.
constexpr std::size_t kShredPollBytes = std::size_t{1} << 18;

}  // namespace brindlex
