// Parser for one branch of a query (no top-level "|") into a LocationPath.
// It never fails: it returns the steps completed before the first byte it
// cannot use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "xpath/expr.h"

namespace brindlex::xpath {

LocationPath parse_location_path(std::string_view text);

// Reads a step name at `pos` (letters, digits, "-", ".", ":", "_"), stopping
// before a "::" so the axis separator stays unread. Advances `pos` past the
// name and returns it; the name may be empty.
std::string read_step_name(std::string_view text, std::size_t& pos);

}  // namespace brindlex::xpath
