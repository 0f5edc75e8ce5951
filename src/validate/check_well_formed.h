// Strict check of tag structure, independent of the forgiving parser.
//
// One forward pass matches start tags against end tags on a stack of open
// names and reports, in the order met: end tags with nothing open, end tags
// that do not match the innermost open element, and then every element still
// open at the end, innermost first. Processing instructions, comments, CDATA
// sections and other declarations are skipped; character data, attributes,
// names and references are not examined.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "poll/poll_hook.h"

namespace brindlex {

// Never fails: any byte string yields a (possibly empty) list of messages.
// Only `poll`, called after every kCheckPollBytes of input, may throw, and
// that ends the check.
std::vector<std::string> check_well_formed(std::string_view text, const PollHook& poll = PollHook());

// About a tenth of a millisecond of checking.
constexpr std::size_t kCheckPollBytes = std::size_t{1} << 18;

}  // namespace brindlex
